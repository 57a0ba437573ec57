/*
 * Clears the desktop around one chosen window, either by minimizing the other apps' windows or by
 * naming the apps to hide. A run takes one global window snapshot and filters it; a minimize then
 * carries its target list by value through delayed steps that write each window, look at the
 * window server's tags and retry what is left with newly resolved elements. The class holds no
 * state of its own: steps share the task's token, the SkyLight element cache and the thumbnail
 * freezes. Pictures are frozen before the first write, and the last check releases those of
 * windows that still are not ordered out.
 */
#include "actions/FocusModeWorker.h"

#include "actions/ActionTrace.h"
#include "inventory/SkyLightState.h"
#include "platform/ax/Accessibility.h"
#include "platform/windowserver/Constants.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <algorithm>

namespace velmor {

namespace ws = windowserver;
using platform::Value;
using platform::ValueDict;

namespace {

// One constant for freezing and unfreezing, so a release names the same reason the freeze was
// placed under.
constexpr auto kFocusModeMinimizedReason = SwitcherThumbnailCache::bits(SwitcherThumbnailCache::FrozenReason::minimized);

ValueDict targetCount(size_t count) { return {{QStringLiteral("targets"), Value(int64_t(count))}}; }

// A window missing from `tags` counts as not ordered out, so a tag read that returned nothing
// leaves windows pending instead of confirming them.
bool isOrderedOut(const std::map<uint32_t, uint64_t>& tags, uint32_t wid)
{
    const auto found = tags.find(wid);
    return found != tags.end() && (found->second & ws::kWindowTagOrderedOut) != 0;
}

std::vector<uint32_t> targetWindowIDs(const std::vector<FocusModeMinimizeTarget>& targets)
{
    std::vector<uint32_t> wids;
    wids.reserve(targets.size());
    for (const FocusModeMinimizeTarget& target : targets) wids.push_back(target.windowID);
    return wids;
}

// A window without a Space entry lies on none and is passed over; the fallback to the visible
// Spaces in targetSpaces is for the target alone.
bool liesOnAnyOf(const SkyLight::GlobalWindowSnapshot& snapshot, uint32_t wid, const std::set<uint64_t>& spaces)
{
    const auto found = snapshot.spacesByWid.find(wid);
    if (found == snapshot.spacesByWid.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(), [&](uint64_t space) { return spaces.contains(space); });
}

// Where the task's steps run and wait: the queue the switcher started it on.
dispatch::Queue focusModeQueue() { return dispatch::global(dispatch::QoS::userInitiated); }

// A success status tells only that the write was accepted, not that the window went away, which is
// why the chain looks at the ordered-out tag afterwards.
ax::Status writeFocusModeMinimized(const ax::Element& element)
{
    return ax::setAttribute(element, ax::kAXMinimizedAttribute, Value(true));
}

} // namespace

void FocusModeWorker::traceStep(const FocusModeTask& task, const QString& phase, ValueDict extra)
{
    // The callback captures the arguments by reference and hands out `extra` itself, so it is
    // valid only during this call.
    ActionTrace::shared().trace(QStringLiteral("focusMode"), [&] {
        extra.emplace(QStringLiteral("generation"), Value(task.generation));
        extra.emplace(QStringLiteral("action"), Value(task.action));
        extra.emplace(QStringLiteral("phase"), Value(phase));
        return extra;
    });
}

void FocusModeWorker::run(const FocusModeTask& task, const HideChainStart& startHideChain)
{
    // The continuation holds copies of the task and the callback because it can run about two
    // seconds later, long after this call has returned.
    if (task.onOtherSpace) return waitForTargetSpace(task, [task, startHideChain] { act(task, startHideChain); });
    act(task, startHideChain);
}

void FocusModeWorker::act(const FocusModeTask& task, const HideChainStart& startHideChain)
{
    if (!task.hidesApps()) return minimizeOtherWindows(task);
    std::optional<std::vector<int32_t>> pids = appsToHide(task);
    // appsToHide checks the generation before each window; this check also catches a press that
    // came after its last one, before the chain is started.
    if (!pids || !task.isCurrent()) return;
    traceStep(task, QStringLiteral("enumerated"), targetCount(pids->size()));
    startHideChain(std::move(*pids));
}

// --- The target's Space ---

void FocusModeWorker::waitForTargetSpace(const FocusModeTask& task, const std::function<void()>& then)
{
    if (!task.isCurrent()) return logSpaceWaitInterrupted(task);
    traceStep(task, QStringLiteral("waiting"));
    checkTargetSpace(task, 1, then);
}

void FocusModeWorker::checkTargetSpace(const FocusModeTask& task, int check, const std::function<void()>& then)
{
    // Visibility is tested before the count, so the last check can still succeed. Check 1 runs at
    // once and check 41 gives up, which makes 40 pauses of 0.05 s, about 2 s in all. A timeout
    // still goes on to the action instead of dropping the task.
    if (isTargetSpaceVisible(task.targetWindowID)) return then();
    if (check == kSpaceChecks) {
        appLog(QStringLiteral("[AppWindowSwitcher] 专注模式等待目标 Space 可见超时，兜底枚举一次 wid=%1").arg(task.targetWindowID));
        return then();
    }
    focusModeQueue().asyncAfter(kSpaceCheckPause, [task, check, then] {
        // The generation may have been raised during the pause, so it is read again before the
        // window server is asked.
        if (!task.isCurrent()) return logSpaceWaitInterrupted(task);
        checkTargetSpace(task, check + 1, then);
    });
}

void FocusModeWorker::logSpaceWaitInterrupted(const FocusModeTask& task)
{
    appLog(QStringLiteral("[AppWindowSwitcher] 专注模式跨 Space 等待被新会话或新确认中断 旧任务代号=%1 wid=%2")
               .arg(task.generation)
               .arg(task.targetWindowID));
    traceStep(task, QStringLiteral("interrupted"));
}

bool FocusModeWorker::isTargetSpaceVisible(uint32_t wid)
{
    const std::vector<uint64_t> spaces = SkyLight::spacesForWindow(wid);
    // Without a listed Space there is nothing to wait for; answering false would make such a
    // window use up the whole timeout.
    if (spaces.empty()) return true;
    const std::vector<uint64_t> current = SkyLight::currentSpaceIDs();
    return std::any_of(spaces.begin(), spaces.end(), [&](uint64_t space) {
        return std::find(current.begin(), current.end(), space) != current.end();
    });
}

std::set<uint64_t> FocusModeWorker::targetSpaces(const SkyLight::GlobalWindowSnapshot& snapshot, uint32_t wid)
{
    const auto found = snapshot.spacesByWid.find(wid);
    // An empty entry is treated like a missing one: an empty set would make liesOnAnyOf refuse
    // every window, and nothing would be cleared.
    if (found == snapshot.spacesByWid.end() || found->second.empty()) return snapshot.visibleSpaces;
    return std::set<uint64_t>(found->second.begin(), found->second.end());
}

// --- Minimize the other windows ---

bool FocusModeWorker::passesMinimizeFilters(const SkyLight::WindowInfo& info,
                                            const SkyLight::GlobalWindowSnapshot& snapshot,
                                            const std::set<uint64_t>& spaces, const FocusModeTask& task, int32_t ownPID)
{
    // A missing layer reads as an empty optional, which also differs from 0, so such an info is
    // refused too.
    if (info[ws::kCGWindowLayer].asInt64() != 0) return false;
    const std::optional<uint32_t> wid = info[ws::kCGWindowNumber].asUInt32();
    const std::optional<int64_t> pid = info[ws::kCGWindowOwnerPID].asInt64();
    // The target's own app is left alone, as the hide action leaves it.
    if (!wid || !pid || *wid == task.targetWindowID || *pid == ownPID || *pid == task.targetPID) return false;
    if (!liesOnAnyOf(snapshot, *wid, spaces)) return false;
    // A window that is already ordered out needs no write, and its tag could not tell afterwards
    // whether a write had worked. A window without a tag entry is kept.
    if (const auto tags = snapshot.tagsByWid.find(*wid);
        tags != snapshot.tagsByWid.end() && (tags->second & ws::kWindowTagOrderedOut) != 0)
        return false;
    if (SkyLight::isOnlyOnSpecialSpaces(*wid, snapshot.normalDesktopSpaces, snapshot.spacesByWid) == true) return false;
    const Value& bounds = info[ws::kCGWindowBounds];
    // Absent bounds keep the window, while bounds that are present but unreadable or empty drop
    // it. With readable bounds both limits are inclusive: 400 by 150 is kept, 399 by 800 is not.
    if (bounds.isNone()) return true;
    const ValueDict* dict = bounds.asDict();
    if (!dict || dict->empty()) return false;
    const std::optional<double> width = bounds[ws::kCGWindowBoundsWidth].asDouble();
    const std::optional<double> height = bounds[ws::kCGWindowBoundsHeight].asDouble();
    return width && height && *width >= kMinimumWidth && *height >= kMinimumHeight;
}

// The cached element is preferred; the inventory queue is asked only when the cache has none. The
// caller must treat an empty answer as a window it cannot minimize.
std::optional<ax::Element> FocusModeWorker::registeredElement(int32_t pid, uint32_t wid)
{
    if (std::optional<ax::Element> cached = SkyLight::cachedElement(pid, wid)) return cached;
    return SkyLight::resolveElementOnInventoryQueue(pid, wid);
}

// Grouping lets each app be enumerated once for all its candidates. Windows 10 and 12 of pid 7 and
// window 11 of pid 9 give 7 → [10, 12] and 9 → [11], with the windows in snapshot order.
std::map<int32_t, std::vector<uint32_t>>
FocusModeWorker::groupCandidatesByPID(const std::vector<FocusModeUnregisteredCandidate>& candidates)
{
    std::map<int32_t, std::vector<uint32_t>> groups;
    for (const FocusModeUnregisteredCandidate& candidate : candidates) groups[candidate.pid].push_back(candidate.windowID);
    return groups;
}

void FocusModeWorker::minimizeOtherWindows(const FocusModeTask& task)
{
    const std::optional<SkyLight::GlobalWindowSnapshot> snapshot = SkyLight::globalWindowSnapshotSync();
    if (!snapshot) {
        // A stale task stays silent here, since its failed snapshot no longer matters to anyone.
        if (task.isCurrent())
            appLog(QStringLiteral("[AppWindowSwitcher] 专注模式全局快照失败，跳过本次最小化 wid=%1").arg(task.targetWindowID));
        return;
    }
    const std::optional<std::vector<FocusModeMinimizeTarget>> enumerated = enumerateMinimizeTargets(task, *snapshot);
    // No value means the task was interrupted; an empty list is a finished enumeration that found
    // nothing, and it is still traced.
    if (!enumerated) return;
    const std::vector<FocusModeMinimizeTarget>& targets = *enumerated;
    traceStep(task, QStringLiteral("enumerated"), targetCount(targets.size()));
    if (targets.empty()) {
        appLog(QStringLiteral("[AppWindowSwitcher] 专注模式无其他可最小化真窗 目标wid=%1").arg(task.targetWindowID));
        return;
    }
    // Freezing comes before any write so that the kept picture dates from before the minimize. The
    // count serves the log only: a window whose picture was not frozen is minimized all the same.
    int frozen = 0;
    for (const FocusModeMinimizeTarget& target : targets)
        if (SwitcherThumbnailCache::freezeCachedWindow(target.windowID, target.pid, kFocusModeMinimizedReason)) ++frozen;
    appLog(QStringLiteral("[AppWindowSwitcher] [窗口 WindowSwitcher,last-frame-freeze-20261106-01] "
                          "专注模式真实最小化目标冻结 requested=%1 frozen=%2")
               .arg(targets.size())
               .arg(frozen));
    minimizeTargets(task, targets);
}

std::optional<std::vector<FocusModeMinimizeTarget>>
FocusModeWorker::enumerateMinimizeTargets(const FocusModeTask& task, const SkyLight::GlobalWindowSnapshot& snapshot)
{
    const int32_t ownPID = workspace::own::pid();
    const std::set<uint64_t> spaces = targetSpaces(snapshot, task.targetWindowID);

    std::vector<FocusModeMinimizeTarget> targets;
    std::vector<FocusModeUnregisteredCandidate> candidates;
    for (const SkyLight::WindowInfo& info : snapshot.allInfos) {
        if (!passesMinimizeFilters(info, snapshot, spaces, task, ownPID)) continue;
        // The unchecked reads here and on the next line rely on passesMinimizeFilters having
        // refused infos without a window number or owner pid.
        const uint32_t wid = *info[ws::kCGWindowNumber].asUInt32();
        const auto pid = static_cast<int32_t>(*info[ws::kCGWindowOwnerPID].asInt64());
        bool registered = false;
        {
            // The guard covers just this lookup and is let go before registeredElement, which may
            // have to go through the inventory queue.
            SkyLightState& s = SkyLight::state();
            auto guard = s.guard();
            const auto found = s.registeredWindows.find(pid);
            registered = found != s.registeredWindows.end() && found->second.contains(wid);
        }
        // Only unregistered windows become candidates. A registered window whose element cannot be
        // found is skipped, not enumerated.
        if (!registered) {
            candidates.push_back({wid, pid});
        } else if (std::optional<ax::Element> element = registeredElement(pid, wid)) {
            targets.push_back({wid, pid, *element});
        }
    }
    for (const auto& [pid, wids] : groupCandidatesByPID(candidates)) {
        // Every app costs an element enumeration, so the generation is checked before each one
        // instead of only at the end. Nothing is frozen yet, so leaving here needs no release.
        if (!task.isCurrent()) return std::nullopt;
        const SkyLight::ElementMap elements = SkyLight::enumerateWindowElements(pid, std::set<uint32_t>(wids.begin(), wids.end()));
        for (uint32_t wid : wids) {
            const auto found = elements.find(wid);
            // Candidates with no element, or with one that is not a standard window, are left
            // alone.
            if (found == elements.end() || !SkyLight::isStandardWindowElement(found->second)) continue;
            {
                // Taken only for the cache write, after the slower enumeration and the
                // standard-window test are done.
                auto guard = SkyLight::state().guard();
                SkyLight::cacheElement(pid, wid, found->second);
            }
            targets.push_back({wid, pid, found->second});
        }
    }
    // Catches a press during the last app's enumeration, or when there were no candidates and the
    // loop above never checked. The partial or full result is dropped before any picture is
    // frozen.
    if (!task.isCurrent()) {
        appLog(QStringLiteral("[AppWindowSwitcher] 专注模式枚举结果已被新会话或新确认中断丢弃 旧任务代号=%1 已枚举=%2 wid=%3")
                   .arg(task.generation)
                   .arg(targets.size())
                   .arg(task.targetWindowID));
        traceStep(task, QStringLiteral("interrupted"));
        return std::nullopt;
    }
    return targets;
}

// Only logs and traces; callers release the freezes themselves before they come here.
void FocusModeWorker::logMinimizeInterrupted(const FocusModeTask& task)
{
    appLog(QStringLiteral("[AppWindowSwitcher] 专注模式最小化被新会话或新确认中断 旧任务代号=%1 目标wid=%2")
               .arg(task.generation)
               .arg(task.targetWindowID));
    traceStep(task, QStringLiteral("interrupted"));
}

void FocusModeWorker::pendingAfter(const FocusModeTask& task, double delay, const std::vector<FocusModeMinimizeTarget>& targets,
                                   const std::set<uint32_t>& failed, const PendingStep& next)
{
    // The tags are read after the delay, in one call for all targets. A failed write keeps its
    // window pending even if the tag shows it ordered out: with targets 5, 6, 7, a failed 6, and 5
    // and 6 ordered out, `next` gets 6 and 7.
    focusModeQueue().asyncAfter(delay, [task, targets, failed, next] {
        if (!task.isCurrent()) {
            releaseUnconfirmedFreezes(targets);
            return logMinimizeInterrupted(task);
        }
        const std::map<uint32_t, uint64_t> tags = SkyLight::windowTags(targetWindowIDs(targets));
        std::vector<FocusModeMinimizeTarget> pending;
        for (const FocusModeMinimizeTarget& target : targets)
            if (failed.contains(target.windowID) || !isOrderedOut(tags, target.windowID)) pending.push_back(target);
        next(std::move(pending));
    });
}

void FocusModeWorker::minimizeTargets(const FocusModeTask& task, const std::vector<FocusModeMinimizeTarget>& targets)
{
    if (!task.isCurrent()) {
        releaseUnconfirmedFreezes(targets);
        return logMinimizeInterrupted(task);
    }
    traceStep(task, QStringLiteral("minimizing"), targetCount(targets.size()));
    writeTarget(task, targets, 0, {});
}

void FocusModeWorker::writeTarget(const FocusModeTask& task, const std::vector<FocusModeMinimizeTarget>& targets,
                                  size_t index, std::set<uint32_t> failed)
{
    // Reached one pause after the last write, or at once for an empty list.
    if (index == targets.size()) return verifyWrites(task, targets, failed);
    const FocusModeMinimizeTarget& target = targets[index];
    if (!task.isCurrent()) {
        releaseUnconfirmedFreezes({target});
        return logMinimizeInterrupted(task);
    }
    if (const ax::Status status = writeFocusModeMinimized(target.element); status != ax::kAXErrorSuccess) {
        appLog(QStringLiteral("[AppWindowSwitcher] 专注模式 AXMinimized 写入返回失败 status=%1 wid=%2")
                   .arg(status)
                   .arg(target.windowID));
        // A failed write does not stop the chain; the window is remembered so that the retry takes
        // it up with a fresh element.
        failed.insert(target.windowID);
    }
    // The step captures copies because this call's list is gone by the time it runs. One window
    // per pause spreads the writes: 12 windows take about 0.6 s.
    focusModeQueue().asyncAfter(kMinimizeWritePause, [task, targets, index, failed] {
        writeTarget(task, targets, index + 1, failed);
    });
}

void FocusModeWorker::verifyWrites(const FocusModeTask& task, const std::vector<FocusModeMinimizeTarget>& targets,
                                   const std::set<uint32_t>& failed)
{
    if (!task.isCurrent()) {
        releaseUnconfirmedFreezes(targets);
        return logMinimizeInterrupted(task);
    }
    // Checks the generation once more because reading the tags takes time after pendingAfter's own
    // check. Whatever is still pending goes to the retry, starting at its first entry.
    const PendingStep finish = [task, targets](std::vector<FocusModeMinimizeTarget> pending) {
        if (!task.isCurrent()) {
            releaseUnconfirmedFreezes(targets);
            return logMinimizeInterrupted(task);
        }
        if (pending.empty()) {
            appLog(QStringLiteral("[AppWindowSwitcher] 专注模式最小化已完成 数量=%1 目标wid=%2")
                       .arg(targets.size())
                       .arg(task.targetWindowID));
            return traceStep(task, QStringLiteral("verified"), targetCount(targets.size()));
        }
        retryTarget(task, pending, 0);
    };
    // Two looks at the tags: after 0.3 s and, if something is pending, 0.2 s later, so a slow
    // minimize has 0.5 s before it is retried. The second look goes over all targets again. Since
    // `failed` always stays pending, a failed write always leads to the retry.
    pendingAfter(task, kFirstVerifyDelay, targets, failed, [task, targets, failed, finish](std::vector<FocusModeMinimizeTarget> pending) {
        if (pending.empty()) return finish(std::move(pending));
        pendingAfter(task, kSecondVerifyDelay, targets, failed, finish);
    });
}

void FocusModeWorker::retryTarget(const FocusModeTask& task, const std::vector<FocusModeMinimizeTarget>& pending, size_t index)
{
    if (index == pending.size()) return verifyRetries(task, pending);
    const FocusModeMinimizeTarget& target = pending[index];
    if (!task.isCurrent()) {
        releaseUnconfirmedFreezes({target});
        return logMinimizeInterrupted(task);
    }
    // The old element leaves the cache before the new one is resolved, so that the element that
    // did not work is not handed out again.
    SkyLight::evictBadElement(target.pid, target.windowID, target.element);
    focusModeQueue().asyncAfter(kMinimizeWritePause, [task, pending, index] {
        const FocusModeMinimizeTarget& retried = pending[index];
        if (!task.isCurrent()) return releaseUnconfirmedFreezes({retried});
        if (std::optional<ax::Element> fresh = SkyLight::resolveElementOnInventoryQueue(retried.pid, retried.windowID)) {
            // A second failure is only logged; verifyRetries judges the window by its tag,
            // whatever the status was.
            if (const ax::Status status = writeFocusModeMinimized(*fresh); status != ax::kAXErrorSuccess)
                appLog(QStringLiteral("[AppWindowSwitcher] 专注模式新鲜元素最小化仍失败 status=%1 wid=%2")
                           .arg(status)
                           .arg(retried.windowID));
            focusModeQueue().asyncAfter(kMinimizeWritePause, [task, pending, index] { retryTarget(task, pending, index + 1); });
            return;
        }
        appLog(QStringLiteral("[AppWindowSwitcher] 专注模式坏元素替换后未取到窗口，放弃最小化 wid=%1").arg(retried.windowID));
        // No write was made, so the freeze is lifted at once and the next target follows without a
        // further pause. The window stays in `pending` and is looked at again in verifyRetries.
        SwitcherThumbnailCache::unfreezeWindow(kFocusModeMinimizedReason, retried.windowID);
        retryTarget(task, pending, index + 1);
    });
}

void FocusModeWorker::verifyRetries(const FocusModeTask& task, const std::vector<FocusModeMinimizeTarget>& pending)
{
    // Ends the run whether or not everything was confirmed; there is no third attempt. The trace
    // carries the number retried, not the number confirmed: with 5 retried and 2 left over, the
    // log shows 5 and 2 and the trace 5.
    const auto finish = [task, pending](const std::vector<FocusModeMinimizeTarget>& unconfirmed) {
        releaseUnconfirmedFreezes(unconfirmed);
        appLog(QStringLiteral("[AppWindowSwitcher] 专注模式最小化重试完成 重试=%1 未确认=%2 目标wid=%3")
                   .arg(pending.size())
                   .arg(unconfirmed.size())
                   .arg(task.targetWindowID));
        traceStep(task, QStringLiteral("retried"), targetCount(pending.size()));
    };
    focusModeQueue().asyncAfter(kFirstVerifyDelay, [task, pending, finish] {
        if (!task.isCurrent()) return releaseUnconfirmedFreezes(pending);
        const std::vector<FocusModeMinimizeTarget> unconfirmed = unconfirmedTargets(pending);
        if (unconfirmed.empty()) return finish(unconfirmed);
        // The second look takes only the windows the first left unconfirmed, and it is skipped
        // when there are none.
        focusModeQueue().asyncAfter(kSecondVerifyDelay, [task, pending, unconfirmed, finish] {
            if (!task.isCurrent()) return releaseUnconfirmedFreezes(pending);
            finish(unconfirmedTargets(unconfirmed));
        });
    });
}

// Reads the tags anew on each call, so two calls over the same targets can differ while windows
// are still being minimized.
std::vector<FocusModeMinimizeTarget>
FocusModeWorker::unconfirmedTargets(const std::vector<FocusModeMinimizeTarget>& targets)
{
    const std::map<uint32_t, uint64_t> tags = SkyLight::windowTags(targetWindowIDs(targets));
    std::vector<FocusModeMinimizeTarget> unconfirmed;
    for (const FocusModeMinimizeTarget& target : targets)
        if (!isOrderedOut(tags, target.windowID)) unconfirmed.push_back(target);
    return unconfirmed;
}

// Filters once more with current tags, so callers may pass their whole list: a window that has
// been ordered out by now keeps its frozen picture.
void FocusModeWorker::releaseUnconfirmedFreezes(const std::vector<FocusModeMinimizeTarget>& targets)
{
    for (const FocusModeMinimizeTarget& target : unconfirmedTargets(targets))
        SwitcherThumbnailCache::unfreezeWindow(kFocusModeMinimizedReason, target.windowID);
}

// --- Hide the other apps ---

std::optional<std::vector<int32_t>> FocusModeWorker::appsToHide(const FocusModeTask& task)
{
    const std::optional<SkyLight::GlobalWindowSnapshot> snapshot = SkyLight::globalWindowSnapshotSync();
    if (!snapshot) {
        if (task.isCurrent())
            appLog(QStringLiteral("[AppWindowSwitcher][设置窗口,focus-method-selector-20261106] 专注隐藏快照失败 wid=%1")
                       .arg(task.targetWindowID));
        return std::nullopt;
    }
    const int32_t ownPID = workspace::own::pid();
    const std::set<uint64_t> spaces = targetSpaces(*snapshot, task.targetWindowID);
    // The set removes duplicates and sorts: windows of pids 40, 12 and 40 give 12, 40.
    std::set<int32_t> pids;
    for (const SkyLight::WindowInfo& info : snapshot->allInfos) {
        if (!task.isCurrent()) return std::nullopt;
        // There is no size or special-Space test here, unlike in the minimize, so a single 200 by
        // 100 window is enough to bring its app in.
        if (info[ws::kCGWindowLayer].asInt64() != 0) continue;
        const std::optional<uint32_t> wid = info[ws::kCGWindowNumber].asUInt32();
        const std::optional<int64_t> pid = info[ws::kCGWindowOwnerPID].asInt64();
        if (!wid || !pid || *pid == task.targetPID || *pid == ownPID) continue;
        // A minimized window on the target Space brings its app in too.
        if (liesOnAnyOf(*snapshot, *wid, spaces)) pids.insert(static_cast<int32_t>(*pid));
    }
    return std::vector<int32_t>(pids.begin(), pids.end());
}

} // namespace velmor
