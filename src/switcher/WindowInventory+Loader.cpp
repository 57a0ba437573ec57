// The one window loader: it lists one app's windows from the window monitor, keeping only the
// current Space's windows or adding the windows of other Spaces ("switcher.windowScope"), and hands
// the cards with what the inventory could not settle to its completion. The app hot key's request
// gives it the snapshot taken in the background; its other uses run without one.

#include "switcher/WindowInventory.h"

#include "switcher/WindowCards.h"

#include "inventory/AppWindowMonitor.h"
#include "services/AppLog.h"
#include "services/SwitcherSettings.h"
#include "switcher/PendingGlobalSnapshot.h"

#include <algorithm>

namespace velmor {

namespace {

WindowCards::WindowPairs monitorWindows(const workspace::RunningApplication& app)
{
    // An app for which the monitor has no list is treated as one without windows; isObserved is
    // what tells the two apart in the current-Space results.
    return AppWindowMonitor::shared().windows(app).value_or(WindowCards::WindowPairs{});
}

} // namespace

bool WindowInventory::isObserved(int32_t pid) { return AppWindowMonitor::shared().observedApps().count(pid) > 0; }

// Every finished load ends in deliverLoad, but the completion may run before this method returns,
// when the current Space has windows, or from the inventory's callback. Callers must cope with
// both.
void WindowInventory::loadAppWindows(WindowLoadUse use, int generation, const workspace::RunningApplication& app,
                                       bool isInitial, std::shared_ptr<PendingGlobalSnapshot> box,
                                       LoadedWindowsCompletion completion)
{
    const int32_t pid = app.processIdentifier();
    const QString titleMode = SwitcherSettings::titleMode();
    const QString appName = app.localizedName().value_or(QString());
    const QString scope = SwitcherSettings::windowScope();
    const Weak weak = self;

    // Any value other than "current" lists all Spaces, an unknown one included.
    if (scope != QLatin1String("current")) {
        SkyLight::requestInventory(pid, [weak, use, generation, isInitial, app, box, completion, titleMode,
                                         appName](const SkyLight::OtherSpaceInventory& inventory) {
            // If the inventory object is gone by then, the completion is not called at all.
            if (WindowInventory* s = alive(weak))
                s->handleAllSpacesInventory(inventory, use, generation, isInitial, app, box, completion, titleMode,
                                            appName);
        });
        return;
    }

    // The main thread waits here for the background snapshot.
    const SkyLight::SnapshotPtr snapshot = box ? box->waitForSnapshot() : nullptr;
    const std::vector<AXWindowInfo> cards =
        WindowCards::buildWindowCards(app, monitorWindows(app), titleMode, appName, snapshot.get()).cards;
    const std::vector<uint64_t> current = SkyLight::currentSpaceIDs();
    std::vector<AXWindowInfo> kept;
    for (const AXWindowInfo& card : cards) {
        // A window whose Spaces cannot be read stays.
        const std::vector<uint64_t> spaces = SkyLight::spacesForWindow(card.windowID);
        // One shared Space is enough: with current Spaces 3 and 7, a window on 5 and 7 stays and a
        // window on 5 alone is dropped.
        const bool here = std::any_of(spaces.begin(), spaces.end(), [&](uint64_t space) {
            return std::find(current.begin(), current.end(), space) != current.end();
        });
        if (spaces.empty() || here) kept.push_back(card);
    }
    // The inventory is asked only to learn whether the app has windows elsewhere. The test comes
    // before the exclusion rules, so a list emptied by those rules is delivered empty, without
    // this question.
    if (kept.empty()) {
        SkyLight::requestInventory(pid, [weak, use, generation, app, completion](const SkyLight::OtherSpaceInventory& inventory) {
            if (WindowInventory* s = alive(weak))
                s->deliverLoad(use, generation, app, describeOtherSpaceOnly(inventory, {}, app), completion);
        });
        return;
    }
    LoadedWindows record;
    record.cards = WindowCards::applyWindowExclusionRules(std::move(kept), QStringLiteral("单App当前空间"));
    // No inventory was needed on this path, so the monitor's observation alone decides.
    record.isAuthoritative = isObserved(pid);
    deliverLoad(use, generation, app, std::move(record), completion);
}

LoadedWindows WindowInventory::describeOtherSpaceOnly(const SkyLight::OtherSpaceInventory& inventory,
                                                        std::vector<AXWindowInfo> cards,
                                                        const workspace::RunningApplication& app)
{
    const size_t n = inventory.windows.size();
    appLog(QStringLiteral("[AppWindowSwitcher] 当前空间无窗口，其他空间窗口数=%1 → %2")
               .arg(n)
               .arg(n > 0 ? QStringLiteral("仅提示不跳转") : QStringLiteral("所有空间均无窗口，允许 reopen 新开")));
    LoadedWindows record;
    record.cards = std::move(cards);
    record.ghostWindowIDs = inventory.ghostWindowIDs;
    // Both sources must be reliable. A count of zero shows that the app has no windows elsewhere
    // only when this flag is true as well.
    record.isAuthoritative = isObserved(app.processIdentifier()) && inventory.isAuthoritative;
    record.hasOtherSpaceWindows = n > 0;
    return record;
}

void WindowInventory::handleAllSpacesInventory(const SkyLight::OtherSpaceInventory& inventory, WindowLoadUse use,
                                                 int generation, bool isInitial,
                                                 const workspace::RunningApplication& app,
                                                 const std::shared_ptr<PendingGlobalSnapshot>& box,
                                                 const LoadedWindowsCompletion& completion, const QString& titleMode,
                                                 const QString& appName)
{
    const int32_t pid = app.processIdentifier();
    // Still not authoritative after the retry: the monitor's windows alone make the cards, and the
    // verdict drops the result for its flag.
    std::optional<std::vector<AXWindowInfo>> monitorOnlyCards;
    if (!inventory.isAuthoritative) {
        // An app that has quit is not asked again; it goes on with the monitor's windows.
        if (isInitial && !app.isTerminated()) {
            appLog(QStringLiteral("[AppWindowSwitcher] all模式首次其他空间库存非权威，重试一次 pid=%1").arg(pid));
            // Passing false for isInitial limits this to one retry. The retry reads the settings
            // again, so a scope changed in the meantime takes effect.
            loadAppWindows(WindowLoadUse::loadAppWindowsRetry, generation, app, false, box, completion);
            return;
        }
        monitorOnlyCards =
            WindowCards::buildWindowCards(app, monitorWindows(app), titleMode, appName, nullptr).cards;
        appLog(QStringLiteral("[AppWindowSwitcher] all模式重试后其他空间库存仍非权威 pid=%1，仅用 AX 缓存窗=%2")
                   .arg(pid)
                   .arg(monitorOnlyCards->size()));
    }

    // The monitor-only path needs the snapshot too, for the special-Space test in the loop below.
    const SkyLight::SnapshotPtr snapshot = box ? box->waitForSnapshot() : nullptr;
    std::vector<AXWindowInfo> cards =
        monitorOnlyCards
            ? std::move(*monitorOnlyCards)
            : WindowCards::buildWindowCards(app, monitorWindows(app), titleMode, appName, snapshot.get()).cards;

    std::set<uint32_t> seen;
    for (const AXWindowInfo& card : cards) seen.insert(card.windowID);
    const WindowOwner owner = WindowOwner::from(app);
    const bool truncate = titleMode == QLatin1String("truncated");
    for (const SkyLight::OtherSpaceWindow& w : inventory.windows) {
        // The monitor's card wins over the inventory's entry, and repeats within the inventory are
        // dropped too: monitor windows 11 and 12 with inventory windows 12, 13 and 13 add a single
        // card for 13.
        if (!seen.insert(w.windowID).second) continue;
        AXWindowInfo card;
        // The app's name replaces an empty title before the truncation, so it is shortened like
        // any other title.
        card.title = w.title.isEmpty() ? appName : w.title;
        if (truncate) card.title = WindowCards::truncatedTitle(card.title);
        card.windowID = w.windowID;
        card.cgWindowInfo = platform::SharedValueDict::of(w.cgWindowInfo);
        const std::optional<bool> special =
            snapshot ? SkyLight::isOnlyOnSpecialSpaces(w.windowID, snapshot->normalDesktopSpaces, snapshot->spacesByWid)
                     : SkyLight::isSpecialSpaceWindow(w.windowID);
        // An undecided answer is empty and does not equal true, so such a window counts as not
        // full screen.
        card.isFullscreen = special == true;
        card.owner = owner;
        card.isAppHidden = owner.isHidden;
        cards.push_back(std::move(card));
    }
    // Indexes and exclusion rules are applied to the merged list, so they cover the monitor's
    // cards and the inventory's alike.
    cards = WindowCards::assignDesktopIndexes(std::move(cards), nullptr);

    LoadedWindows record;
    record.cards = WindowCards::applyWindowExclusionRules(std::move(cards), QStringLiteral("单App所有桌面"));
    // The open questions travel with the cards. hasOtherSpaceWindows is left at its default, since
    // windows of other Spaces are cards themselves here.
    record.unresolvedCount = static_cast<int>(inventory.unresolvedWindows.size());
    record.hasRetryableUnresolved = inventory.hasRetryableUnresolved;
    record.ghostWindowIDs = inventory.ghostWindowIDs;
    record.isAuthoritative = inventory.isAuthoritative;
    deliverLoad(use, generation, app, std::move(record), completion);
}

void WindowInventory::deliverLoad(WindowLoadUse use, int generation, const workspace::RunningApplication& app,
                                    LoadedWindows record, const LoadedWindowsCompletion& completion)
{
    // The trace must come before the completion, which takes the record by move. A first round
    // that is retried never gets here, so only its retry is traced.
    if (loadTrace) loadTrace(use, app.processIdentifier(), generation, record);
    completion(std::move(record));
}

} // namespace velmor
