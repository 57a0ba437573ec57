// The all-apps aggregation: one window-server snapshot fixes the order, the Spaces and what is on
// screen; the window monitor's apps give their cards as for one app; on-screen surfaces the monitor
// does not know must pass an Accessibility test; each owner's inventory adds the windows the others
// missed (other Spaces, minimized). Filters then drop windows closed during the session, other
// Spaces under the "current" scope, ignored apps and excluded windows.
//
// A run cannot be cancelled: one that went stale ends with no result at its next generation test.

#include "switcher/AllAppsAggregator.h"

#include "inventory/AppWindowMonitor.h"
#include "inventory/SkyLightState.h"
#include "platform/windowserver/Constants.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/SwitcherSettings.h"
#include "switcher/AllAppsHost.h"
#include "switcher/OpenSessionState.h"
#include "switcher/WindowCards.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace velmor {

namespace ws = windowserver;

struct AllAppsAggregator::AllAppsRun {
    AllAppsAggregation trace;
    AllAppsCompletion completion;
    std::shared_ptr<const SkyLight::GlobalWindowSnapshot> snapshot;
    QString titleMode;
    // The first card stored for a number stays.
    std::unordered_map<uint32_t, AXWindowInfo> cardTable;
    // The watched apps' cards in the order they entered the table.
    std::vector<uint32_t> watchedOrder;

    bool store(AXWindowInfo card) { return cardTable.try_emplace(card.windowID, std::move(card)).second; }
    bool holds(uint32_t wid) const { return cardTable.count(wid) > 0; }
};

namespace {

std::optional<int64_t> integerField(const platform::ValueDict& dict, const QString& key)
{
    auto it = dict.find(key);
    return it == dict.end() ? std::nullopt : it->second.asInt64();
}

bool isOrdinaryLayer(const platform::ValueDict& dict) { return integerField(dict, ws::kCGWindowLayer) == 0; }

// An app's inventory adds only windows the snapshot lists off screen (other Spaces, minimized,
// ordered out); one whose ordinary windows are all on screen adds none, and its build, a turn on
// the app's own queue, is left out.
bool isListedOffScreen(const platform::ValueDict& dict, const SkyLight::GlobalWindowSnapshot& snapshot)
{
    const std::optional<int64_t> wid = integerField(dict, ws::kCGWindowNumber);
    return wid && !snapshot.onScreenIDs.count(uint32_t(*wid));
}

struct SurfaceCandidate {
    uint32_t wid = 0;
    int32_t pid = 0;
    AXWindowInfo card;
};

enum class SurfaceVerdict { accepted, rejected, deferred };

} // namespace

void AllAppsAggregator::startAllAppsInventory(int expectedGeneration, bool isInitialTrigger,
                                              AllAppsCompletion completion)
{
    auto run = std::make_shared<AllAppsRun>();
    run->trace.expectedGeneration = expectedGeneration;
    run->trace.isInitialTrigger = isInitialTrigger;
    run->completion = std::move(completion);
    auto weak = weakSelf();
    // Straight onto the CGS queue, where the snapshot is taken in any case: a hop through a global
    // queue that only waits there would wake one more thread before the panel.
    SkyLight::cgsQueue().async([weak, run] {
        run->snapshot = buildAllAppsSnapshot();
        dispatch::main().async([weak, run] {
            if (AllAppsAggregator* s = alive(weak)) s->startAllAppsAggregation(run);
            else run->completion(std::nullopt);
        });
    });
}

std::shared_ptr<const SkyLight::GlobalWindowSnapshot> AllAppsAggregator::buildAllAppsSnapshot()
{
    std::optional<SkyLight::GlobalWindowSnapshot> snapshot = SkyLight::makeGlobalWindowSnapshot();
    return snapshot ? std::make_shared<const SkyLight::GlobalWindowSnapshot>(std::move(*snapshot)) : nullptr;
}

void AllAppsAggregator::startAllAppsAggregation(const std::shared_ptr<AllAppsRun>& run)
{
    // The window inventory has logged a failed list already.
    if (!run->snapshot) return deliverAllApps(*run, std::nullopt);
    if (!run->trace.isInitialTrigger && session.sessionGeneration() != run->trace.expectedGeneration)
        return deliverAllApps(*run, std::nullopt);
    aggregateAllAppsInventory(run);
}

void AllAppsAggregator::aggregateAllAppsInventory(const std::shared_ptr<AllAppsRun>& run)
{
    const SkyLight::GlobalWindowSnapshot& snapshot = *run->snapshot;
    run->titleMode = SwitcherSettings::titleMode();

    // Watched apps: the monitor's cached elements, turned into cards as for one app's panel.
    for (const auto& [pid, observed] : AppWindowMonitor::shared().observedApps()) {
        WindowCards::WindowPairs pairs;
        pairs.reserve(observed.orderedWindowIDs.size());
        for (uint32_t wid : observed.orderedWindowIDs) {
            auto element = observed.windowElements.find(wid);
            if (element != observed.windowElements.end()) pairs.emplace_back(wid, element->second);
        }
        const QString name = observed.app.localizedName().value_or(QString());
        for (AXWindowInfo& card : WindowCards::buildWindowCards(observed.app, pairs, run->titleMode, name, &snapshot).cards) {
            const uint32_t wid = card.windowID;
            if (run->store(std::move(card))) run->watchedOrder.push_back(wid);
        }
    }

    const bool transitionActive = session.isFullscreenTransitionRunning();
    const std::set<uint32_t> panelWindowIDs = session.panelWindowIDs();

    // On-screen surfaces the monitor does not know, grouped by owner in first-seen order.
    std::vector<SurfaceCandidate> candidates;
    std::vector<int32_t> ownerOrder;
    std::map<int32_t, std::vector<size_t>> candidatesOf;
    for (const SkyLight::WindowInfo& entry : snapshot.allInfos) {
        std::optional<AXWindowInfo> card = WindowCards::makeWindowInfo(entry, snapshot);
        if (!card || run->holds(card->windowID)) continue;
        const int32_t pid = card->owner.pid;
        auto [group, isNew] = candidatesOf.try_emplace(pid);
        if (isNew) ownerOrder.push_back(pid);
        group->second.push_back(candidates.size());
        candidates.push_back({card->windowID, pid, std::move(*card)});
    }

    std::vector<SurfaceVerdict> verdicts(candidates.size(), SurfaceVerdict::rejected);
    for (int32_t pid : ownerOrder) {
        const std::vector<size_t>& group = candidatesOf[pid];
        std::set<uint32_t> wanted;
        for (size_t i : group) wanted.insert(candidates[i].wid);
        const SkyLight::ElementMap elements = SkyLight::enumerateWindowElements(pid, wanted);
        const bool hidden = SkyLight::isAppHidden(pid);
        bool registered = false;
        {
            SkyLightState& state = SkyLight::state();
            auto guard = state.guard();
            auto it = state.registeredWindows.find(pid);
            registered = it != state.registeredWindows.end() && !it->second.empty();
        }
        // The app answers for its windows yet names none of these: they are not its windows.
        const bool unresolvable = registered && elements.empty();
        for (size_t i : group) {
            const uint32_t wid = candidates[i].wid;
            if (auto element = elements.find(wid); element != elements.end()) {
                verdicts[i] = SkyLight::isStandardWindowElement(element->second) ? SurfaceVerdict::accepted
                                                                                 : SurfaceVerdict::rejected;
                continue;
            }
            if (SkyLight::isOnlyOnSpecialSpaces(wid, snapshot.normalDesktopSpaces, snapshot.spacesByWid) == true)
                verdicts[i] = SurfaceVerdict::rejected;
            else if (hidden || unresolvable)
                verdicts[i] = SurfaceVerdict::rejected;
            else if (transitionActive && !panelWindowIDs.count(wid))
                verdicts[i] = SurfaceVerdict::deferred;
            else
                verdicts[i] = SurfaceVerdict::accepted;
        }
    }
    for (size_t i = 0; i < candidates.size(); ++i) {
        switch (verdicts[i]) {
        case SurfaceVerdict::accepted: run->store(std::move(candidates[i].card)); break;
        case SurfaceVerdict::rejected: run->trace.rejected.insert(candidates[i].wid); break;
        case SurfaceVerdict::deferred: run->trace.deferred.insert(candidates[i].wid); break;
        }
    }
    if (!run->trace.rejected.empty())
        appLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合剔除 AX 非标准/未记名在屏 surface wids=%1")
                   .arg(SkyLight::widList(run->trace.rejected)));
    if (!run->trace.deferred.empty())
        appLog(QStringLiteral("[AppWindowSwitcher] 全屏转场中延后未发布新增在屏表面 wids=%1")
                   .arg(SkyLight::widList(run->trace.deferred)));

    // Every app that owns an ordinary window off screen gets its inventory, ours never.
    const int32_t ownPid = workspace::own::pid();
    std::vector<int32_t> owners;
    std::unordered_set<int32_t> listed, offScreen;
    for (const SkyLight::WindowInfo& entry : snapshot.allInfos) {
        const platform::ValueDict* dict = entry.asDict();
        if (!dict || !isOrdinaryLayer(*dict)) continue;
        const std::optional<int64_t> pid = integerField(*dict, ws::kCGWindowOwnerPID);
        if (!pid || *pid == ownPid) continue;
        if (listed.insert(int32_t(*pid)).second) owners.push_back(int32_t(*pid));
        if (isListedOffScreen(*dict, snapshot)) offScreen.insert(int32_t(*pid));
    }
    std::erase_if(owners, [&](int32_t pid) { return !offScreen.count(pid); });
    // With nothing off screen the run ends in this turn: a round through the main queue would only
    // wait behind whatever else is queued there.
    if (owners.empty()) return finishAllAppsAggregation(run, {});
    auto weak = weakSelf();
    SkyLight::inventories(owners, run->snapshot,
                          [weak, run](const std::map<int32_t, SkyLight::OtherSpaceInventory>& inventories) {
                              if (AllAppsAggregator* s = alive(weak)) s->finishAllAppsAggregation(run, inventories);
                              else run->completion(std::nullopt);
                          });
}

void AllAppsAggregator::finishAllAppsAggregation(const std::shared_ptr<AllAppsRun>& run,
                                                 const std::map<int32_t, SkyLight::OtherSpaceInventory>& inventories)
{
    if (!run->trace.isInitialTrigger && session.sessionGeneration() != run->trace.expectedGeneration)
        return deliverAllApps(*run, std::nullopt);
    const SkyLight::GlobalWindowSnapshot& snapshot = *run->snapshot;
    const bool truncate = run->titleMode == QLatin1String("truncated");

    // Windows only the inventories know: other Spaces, minimized ones.
    const auto& observed = AppWindowMonitor::shared().observedApps();
    for (const auto& [pid, inventory] : inventories) {
        std::optional<workspace::RunningApplication> app;
        if (auto it = observed.find(pid); it != observed.end()) app = it->second.app;
        else app = workspace::runningApplication(pid);
        if (!app) continue;
        const WindowOwner owner = WindowOwner::from(*app);
        for (const SkyLight::OtherSpaceWindow& window : inventory.windows) {
            if (run->holds(window.windowID)) continue;
            AXWindowInfo card;
            card.title = window.title.isEmpty() ? owner.appName : window.title;
            if (truncate) card.title = WindowCards::truncatedTitle(card.title);
            const platform::ValueDict* info = window.cgWindowInfo.asDict();
            auto tag = snapshot.tagsByWid.find(window.windowID);
            card.isMinimized = window.axMinimized == true ||
                               (tag != snapshot.tagsByWid.end() && (tag->second & ws::kWindowTagOrderedOut));
            if (info) {
                auto onScreen = info->find(ws::kCGWindowIsOnscreen);
                if (onScreen != info->end() && onScreen->second.asBool() == true) card.isMinimized = false;
                card.cgWindowInfo = platform::SharedValueDict::of(window.cgWindowInfo);
            }
            card.windowID = window.windowID;
            card.isFullscreen = SkyLight::isOnlyOnSpecialSpaces(window.windowID, snapshot.normalDesktopSpaces,
                                                                snapshot.spacesByWid) == true;
            card.owner = owner;
            card.isAppHidden = owner.isHidden;
            run->store(std::move(card));
        }
    }

    for (uint32_t wid : closedWindowIDs)
        if (run->cardTable.erase(wid)) run->trace.closed.insert(wid);
    std::erase_if(run->watchedOrder, [this](uint32_t wid) { return closedWindowIDs.count(wid) > 0; });
    if (!run->trace.closed.empty())
        appLog(QStringLiteral("[AppWindowSwitcher] 全 App 重聚剔除未退场的已关窗 wid=%1")
                   .arg(SkyLight::widList(run->trace.closed)));

    // Stacking order across all apps, then the watched apps' windows the window server did not list.
    std::vector<AXWindowInfo> cards;
    cards.reserve(run->cardTable.size());
    std::unordered_set<uint32_t> placed;
    auto place = [&](uint32_t wid) {
        auto it = run->cardTable.find(wid);
        if (it == run->cardTable.end() || !placed.insert(wid).second) return;
        cards.push_back(std::move(it->second));
    };
    for (const SkyLight::WindowInfo& entry : snapshot.allInfos) {
        const platform::ValueDict* dict = entry.asDict();
        if (!dict || !isOrdinaryLayer(*dict)) continue;
        if (const std::optional<int64_t> wid = integerField(*dict, ws::kCGWindowNumber)) place(uint32_t(*wid));
    }
    for (uint32_t wid : run->watchedOrder) place(wid);

    if (SwitcherSettings::windowScope() == QLatin1String("current")) {
        const size_t before = cards.size();
        std::erase_if(cards, [&](const AXWindowInfo& card) {
            auto spaces = snapshot.spacesByWid.find(card.windowID);
            if (spaces == snapshot.spacesByWid.end() || spaces->second.empty()) return false;
            return std::none_of(spaces->second.begin(), spaces->second.end(),
                                [&](uint64_t space) { return snapshot.visibleSpaces.count(space) > 0; });
        });
        if (cards.size() != before)
            appLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合按当前空间剔除其他空间窗口 剔除数=%1 剩余=%2")
                       .arg(before - cards.size())
                       .arg(cards.size()));
    }

    const QSet<QString> ignored = SwitcherSettings::ignoredBundleIDs();
    if (!ignored.isEmpty()) {
        const size_t before = cards.size();
        std::erase_if(cards, [&](const AXWindowInfo& card) {
            return card.owner.bundleID && ignored.contains(*card.owner.bundleID);
        });
        if (cards.size() != before)
            appLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合剔除忽略 App 窗口 剔除数=%1").arg(before - cards.size()));
    }

    cards = WindowCards::applyWindowExclusionRules(std::move(cards), QStringLiteral("全App聚合"));
    cards = WindowCards::assignDesktopIndexes(std::move(cards), &snapshot);
    deliverAllApps(*run, std::move(cards));
}

void AllAppsAggregator::deliverAllApps(AllAppsRun& run, std::optional<std::vector<AXWindowInfo>> cards)
{
    if (aggregationTrace) {
        run.trace.cards = cards;
        aggregationTrace(run.trace);
    }
    run.completion(std::move(cards));
}

} // namespace velmor
