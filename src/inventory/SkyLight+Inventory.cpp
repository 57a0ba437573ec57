// The global window snapshot: one pass over the window server that answers, for every window at
// once, where it is, whether it is on screen or ordered out and whom it belongs to; and the same
// for one window alone.

#include "inventory/OneWindowSnapshot.h"
#include "inventory/SkyLight.h"

#include "platform/Diagnostics.h"
#include "platform/windowserver/WindowServer.h"
#include "services/AppLog.h"

#include <algorithm>
#include <array>

namespace velmor {

using platform::Value;
using platform::ValueArray;
namespace ws = windowserver;

namespace {

bool allDictionaries(const ValueArray& list)
{
    return std::all_of(list.begin(), list.end(), [](const Value& v) { return v.asDict() != nullptr; });
}

// The three keys the walk reads of every entry. Their values come from one ordered pass over the
// entry's keys from the first of them to the last (a handful of neighbours) instead of three
// lookups: with a thousand entries the lookups were most of the snapshot's time.
struct EntryKeys {
    const Value* number = nullptr;
    const Value* ownerPID = nullptr;
    const Value* layer = nullptr;
};

EntryKeys entryKeys(const platform::ValueDict& entry)
{
    struct Wanted {
        const QString* key;
        const Value* EntryKeys::*field;
    };
    static const std::array<Wanted, 3> wanted = [] {
        std::array<Wanted, 3> w{{{&ws::kCGWindowNumber, &EntryKeys::number},
                                 {&ws::kCGWindowOwnerPID, &EntryKeys::ownerPID},
                                 {&ws::kCGWindowLayer, &EntryKeys::layer}}};
        std::sort(w.begin(), w.end(), [](const Wanted& a, const Wanted& b) { return *a.key < *b.key; });
        return w;
    }();
    EntryKeys out;
    size_t next = 0;
    for (auto it = entry.lower_bound(*wanted.front().key); it != entry.end() && next < wanted.size(); ++it) {
        while (next < wanted.size() && *wanted[next].key < it->first) ++next; // that key is absent
        if (next < wanted.size() && it->first == *wanted[next].key) out.*wanted[next++].field = &it->second;
    }
    return out;
}

// The visible, normal desktop and indexed Spaces, from the displays' Spaces.
void takeDisplaySpaces(SkyLight::GlobalWindowSnapshot& snapshot)
{
    Value displays = ws::copyManagedDisplaySpaces(SkyLight::mainConnection());
    if (!displays.asArray() || !allDictionaries(*displays.asArray())) displays = Value(ValueArray{});
    const std::vector<uint64_t> visible = SkyLight::currentSpaceIDs(displays);
    snapshot.visibleSpaces.insert(visible.begin(), visible.end());
    snapshot.normalDesktopSpaces = SkyLight::normalDesktopSpaces(displays);
    snapshot.spaceIndexes = SkyLight::spaceIndexes(displays);
}

} // namespace

std::optional<SkyLight::GlobalWindowSnapshot> SkyLight::makeGlobalWindowSnapshot()
{
    // Its window-server calls must not overlap the others: a caller elsewhere is reported and the
    // snapshot taken on the queue after all.
    VELMOR_CHECK(cgsQueue().isCurrent(), return globalWindowSnapshotSync());

    std::optional<ValueArray> all = ws::copyWindowInfo(ws::kCGWindowListOptionAll, ws::kCGNullWindowID);
    if (!all || !allDictionaries(*all)) {
        appLog(QStringLiteral("[SkyLight] 全局快照 .optionAll 失败，回退逐 pid 旧路径"));
        return std::nullopt;
    }

    GlobalWindowSnapshot snapshot;
    std::vector<uint32_t> layerZero;
    layerZero.reserve(all->size());
    snapshot.infoByWid.reserve(all->size());
    for (size_t position = 0; position < all->size(); ++position) {
        const Value& entry = (*all)[position];
        if (entry.asDict()->empty()) continue;
        const EntryKeys keys = entryKeys(*entry.asDict());
        const std::optional<uint32_t> wid = keys.number ? keys.number->asUInt32() : std::nullopt;
        if (!wid) continue;
        snapshot.infoByWid.insert_or_assign(*wid, entry);
        if (auto pid = keys.ownerPID ? keys.ownerPID->asInt32() : std::nullopt) {
            snapshot.widsByPid[*pid].insert(*wid);
            snapshot.entryPositionsByPid[*pid].push_back(position);
        }
        if (keys.layer && keys.layer->asInt64() == 0) layerZero.push_back(*wid);
    }

    if (auto onScreen = ws::copyWindowInfo(ws::kCGWindowListOptionOnScreenOnly, ws::kCGNullWindowID);
        onScreen && allDictionaries(*onScreen)) {
        for (const Value& entry : *onScreen)
            if (auto wid = entry[ws::kCGWindowNumber].asUInt32()) snapshot.onScreenIDs.insert(*wid);
    }

    takeDisplaySpaces(snapshot);
    snapshot.spacesByWid = spacesByWindow(layerZero);
    snapshot.tagsByWid = windowTags(layerZero);
    snapshot.allInfos = std::move(*all);
    return snapshot;
}

std::optional<SkyLight::GlobalWindowSnapshot> makeOneWindowSnapshot(uint32_t wid)
{
    VELMOR_CHECK(SkyLight::cgsQueue().isCurrent(), return oneWindowSnapshotSync(wid));

    std::optional<ValueArray> one = ws::copyWindowInfo(ws::kCGWindowListOptionIncludingWindow, wid);
    if (!one || one->size() != 1 || !allDictionaries(*one)) return std::nullopt;
    const Value& entry = one->front();
    const EntryKeys keys = entryKeys(*entry.asDict());
    if (!keys.number || keys.number->asUInt32() != wid) return std::nullopt;

    SkyLight::GlobalWindowSnapshot snapshot;
    snapshot.infoByWid.emplace(wid, entry);
    if (auto pid = keys.ownerPID ? keys.ownerPID->asInt32() : std::nullopt) {
        snapshot.widsByPid[*pid].insert(wid);
        snapshot.entryPositionsByPid[*pid].push_back(0);
    }
    // Its own entry says whether it is on screen, as the on-screen list would by listing it.
    if (entry[ws::kCGWindowIsOnscreen].asBool().value_or(false)) snapshot.onScreenIDs.insert(wid);
    takeDisplaySpaces(snapshot);
    if (keys.layer && keys.layer->asInt64() == 0) {
        snapshot.spacesByWid = SkyLight::spacesByWindow({wid});
        snapshot.tagsByWid = SkyLight::windowTags({wid});
    }
    snapshot.allInfos = std::move(*one);
    return snapshot;
}

std::optional<SkyLight::GlobalWindowSnapshot> oneWindowSnapshotSync(uint32_t wid)
{
    return SkyLight::onCGSQueue([wid] { return makeOneWindowSnapshot(wid); });
}

std::vector<SkyLight::WindowInfo> SkyLight::GlobalWindowSnapshot::entriesOf(int32_t pid) const
{
    std::vector<WindowInfo> out;
    auto positions = entryPositionsByPid.find(pid);
    if (positions == entryPositionsByPid.end()) return out;
    out.reserve(positions->second.size());
    for (size_t position : positions->second) out.push_back(allInfos[position]);
    return out;
}

std::vector<SkyLight::WindowInfo> SkyLight::GlobalWindowSnapshot::entriesOfWindows(const std::set<uint32_t>& wids) const
{
    std::vector<WindowInfo> out;
    for (uint32_t wid : wids)
        if (auto entry = infoByWid.find(wid); entry != infoByWid.end()) out.push_back(entry->second);
    return out;
}

std::optional<SkyLight::GlobalWindowSnapshot> SkyLight::globalWindowSnapshotSync()
{
    return onCGSQueue([] { return makeGlobalWindowSnapshot(); });
}

} // namespace velmor
