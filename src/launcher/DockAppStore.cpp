#include "launcher/DockAppStore.h"

#include "platform/defaults/Defaults.h"
#include "platform/system/System.h"
#include "services/AppServices.h"
#include "services/StoredRecordList.h"

#include <map>

namespace velmor {

namespace {

// An entry together with its position in the whole input list.
struct Positioned {
    const DockApp* app;
    size_t position;
};

// a comes before b (manual entries): by date when both are known, else by input position. This
// mixes two keys and is no strict weak ordering (5, 0, 3 is a cycle), so it only ever drives the
// insertion below, which gives it one defined result for every list size.
bool manualPrecedes(const Positioned& a, const Positioned& b)
{
    if (a.app->dateAdded != 0 && b.app->dateAdded != 0) return a.app->dateAdded < b.app->dateAdded;
    return a.position < b.position;
}

// Stable insertion: each entry in turn, from the second to the last, moves towards the front while
// it comes before the entry in front of it.
template <class Precedes>
void insertionSort(std::vector<Positioned>& items, Precedes&& precedes)
{
    for (size_t i = 1; i < items.size(); ++i) {
        for (size_t j = i; j > 0 && precedes(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
    }
}

} // namespace

DockAppStore& DockAppStore::shared() { return AppServices::current().shared<DockAppStore>(); }

DockAppStore::DockAppStore() { load(); }

DockAppStore::~DockAppStore() = default;

void DockAppStore::load()
{
    apps = StoredRecordList::load<DockApp>(storageKey);
    autoListenEnabled =
        system::supports(system::Capability::systemDock) && defaults::boolean(kAutoListenKey).value_or(true);
    normalizeLoadedApps();
}

void DockAppStore::normalizeLoadedApps()
{
    bool renumbered = false;
    double counter = 0;
    for (DockApp& app : apps) {
        if (app.source != DockApp::Source::manual || app.dateAdded != 0) continue;
        app.dateAdded = counter;
        counter += 1;
        renumbered = true;
    }
    std::vector<DockApp> sorted = sortApps(apps, {});
    if (sorted != apps) {
        apps = std::move(sorted);
        save();
    } else if (renumbered) {
        save();
    }
}

void DockAppStore::save()
{
    StoredRecordList::save(storageKey, apps);
}

void DockAppStore::assignApps(std::vector<DockApp> next)
{
    apps = std::move(next);
    emit appsChanged();
}

std::vector<DockApp> DockAppStore::sortApps(const std::vector<DockApp>& input, const QStringList& dockOrder)
{
    // A repeated identifier keeps its first position.
    std::map<QString, size_t> dockPosition;
    for (qsizetype i = 0; i < dockOrder.size(); ++i) dockPosition.emplace(dockOrder[i], static_cast<size_t>(i));

    std::vector<Positioned> fromDock, manual;
    for (size_t i = 0; i < input.size(); ++i) {
        (input[i].source == DockApp::Source::manual ? manual : fromDock).push_back({&input[i], i});
    }

    auto dockOrderPrecedes = [&](const Positioned& a, const Positioned& b) {
        if (dockPosition.empty()) return a.position < b.position;
        auto pa = dockPosition.find(a.app->bundleID), pb = dockPosition.find(b.app->bundleID);
        const bool inA = pa != dockPosition.end(), inB = pb != dockPosition.end();
        if (inA && inB) return pa->second < pb->second;
        if (inA != inB) return inA;
        return a.position < b.position;
    };
    insertionSort(fromDock, dockOrderPrecedes);
    insertionSort(manual, manualPrecedes);

    std::vector<DockApp> out;
    out.reserve(input.size());
    for (const Positioned& p : fromDock) out.push_back(*p.app);
    for (const Positioned& p : manual) out.push_back(*p.app);
    return out;
}

} // namespace velmor
