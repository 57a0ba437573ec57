// The element cache as the focus and the window actions use it (reading a window's element, telling
// the element given up as bad, evicting one with word to the window monitor), and the focus sequence
// that brings a window to the front across Spaces.

#include "inventory/SkyLight.h"

#include "inventory/SkyLightState.h"
#include "platform/ax/Accessibility.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace velmor {

std::optional<ax::Element> SkyLight::cachedElement(int32_t pid, uint32_t wid)
{
    SkyLightState& s = state();
    auto guard = s.guard();
    auto it = s.cachedElements.find({pid, wid});
    return it == s.cachedElements.end() ? std::nullopt : std::optional<ax::Element>(it->second);
}

bool SkyLight::isEvictedBadElement(int32_t pid, uint32_t wid, const ax::Element& element)
{
    SkyLightState& s = state();
    auto guard = s.guard();
    auto it = s.evictedBadElements.find({pid, wid});
    return it != s.evictedBadElements.end() && it->second.same(element);
}

void SkyLight::evictBadElement(int32_t pid, uint32_t wid, const ax::Element& element)
{
    SkyLightState& s = state();
    {
        auto guard = s.guard();
        const WindowKey key{pid, wid};
        s.evictedBadElements[key] = element;
        s.cachedElements.erase(key);
        s.raiseFailures.erase(key);
    }
    if (BadElementHandler handler = badElementHandler()) handler(pid, wid);
}

void SkyLight::setBadElementHandler(BadElementHandler handler)
{
    SkyLightState& s = state();
    std::lock_guard lock(s.badElementHandlerLock);
    s.badElementHandler = std::move(handler);
}

SkyLight::BadElementHandler SkyLight::badElementHandler()
{
    SkyLightState& s = state();
    std::lock_guard lock(s.badElementHandlerLock);
    return s.badElementHandler;
}

// --- Cross-Space focus ---

namespace {

namespace ws = windowserver;

using Key = SkyLight::WindowKey;

// What one sequence works from, captured when the request was accepted.
struct FocusRequest {
    std::optional<ax::Element> element;
    int32_t pid = 0;
    uint32_t wid = 0;
    bool crossSpace = false;
    ws::ProcessSerialNumber psn;
    bool unminimize = false;
    std::vector<uint64_t> targetSpaces;
    std::optional<int32_t> originFrontPID;
    uint64_t originSpace = 0;
};

// What the window-server steps leave for the rest of the sequence.
struct FocusStepsOutcome {
    bool halfDead = false;
    bool evicted = false;
};

// The resend of a cross-Space focus happens at most once: the first arrival that finds the target
// not yet in front claims it.
struct FocusResendFlagBox {
    std::mutex lock;
    bool claimed = false;
};

// The workspace observer of one Space-arrival watch; whoever takes the token out removes it, so it is
// removed exactly once whether the arrival or the deadline ends the watch.
struct FocusObserverTokenBox {
    std::mutex lock;
    std::optional<int> token;
    notifications::Center* center = nullptr;

    void removeObserver()
    {
        std::optional<int> taken;
        {
            std::lock_guard guard(lock);
            taken.swap(token);
        }
        if (taken) center->removeObserver(*taken);
    }
};

struct SpaceArrivalWatch {
    int32_t pid = 0;
    uint32_t wid = 0;
    std::vector<uint64_t> targetSpaces;
    std::optional<ax::Element> element;
    std::shared_ptr<FocusResendFlagBox> flag = std::make_shared<FocusResendFlagBox>();
    std::shared_ptr<FocusObserverTokenBox> observer = std::make_shared<FocusObserverTokenBox>();
};

// The Space switch of a cross-Space focus has landed while the target is not in front: send the
// front-process request, the key-window record and the raise once more. Main thread.
void handleSpaceArrival(const SpaceArrivalWatch& watch)
{
    {
        std::lock_guard guard(watch.flag->lock);
        if (watch.flag->claimed) return;
    }
    const uint64_t current = SkyLight::mainDisplayCurrentSpace();
    const std::optional<workspace::RunningApplication> front = workspace::frontmostApplication();
    if ((front ? front->processIdentifier() : -1) == watch.pid) return; // already in front
    if (std::find(watch.targetSpaces.begin(), watch.targetSpaces.end(), current) == watch.targetSpaces.end())
        return; // the switch has not landed yet
    {
        std::lock_guard guard(watch.flag->lock);
        if (watch.flag->claimed) return;
        watch.flag->claimed = true;
    }
    watch.observer->removeObserver();

    const ws::ProcessResult process = ws::getProcessForPID(watch.pid);
    if (process.status != 0) {
        appLog(QStringLiteral("[SkyLight] 跨Space落地补发失败：无此进程 pid=%1").arg(watch.pid));
        return;
    }
    SkyLight::onCGSQueue([&] {
        const ws::Status status = ws::setFrontProcessWithOptions(process.psn, watch.wid, ws::kCPSUserGenerated);
        SkyLight::postKeyWindowEvent(process.psn, watch.wid);
        const bool raised =
            watch.element && ax::performAction(*watch.element, ax::kAXRaiseAction) == ax::kAXErrorSuccess;
        appLog(QStringLiteral("[SkyLight] 跨Space落地补发 wid=%1 pid=%2 slps=%3 raised=%4")
                   .arg(watch.wid)
                   .arg(watch.pid)
                   .arg(status)
                   .arg(logBool(raised)));
    });
}

// Watches for the Space switch of a cross-Space focus to land, until the first resend or 0.8 s.
void armSpaceArrivalResend(int32_t pid, uint32_t wid, std::vector<uint64_t> targetSpaces,
                           std::optional<ax::Element> element)
{
    auto watch = std::make_shared<SpaceArrivalWatch>();
    watch->pid = pid;
    watch->wid = wid;
    watch->targetSpaces = std::move(targetSpaces);
    watch->element = std::move(element);

    notifications::Center& center = notifications::workspaceCenter();
    watch->observer->center = &center;
    // No queue: the handler runs where the workspace posts, on main.
    const int token = center.addObserver(notifications::kWorkspaceActiveSpaceDidChange,
                                         [watch](const notifications::Notification&) { handleSpaceArrival(*watch); });
    {
        std::lock_guard guard(watch->observer->lock);
        watch->observer->token = token;
    }
    dispatch::main().asyncAfter(SkyLight::kSpaceArrivalWatch, [watch] {
        handleSpaceArrival(*watch);
        watch->observer->removeObserver();
    });
}

// Raise through accessibility and count a failure against the window's element; keeps the element
// until the failures are both many and old enough, then gives it up as bad.
bool raiseCounted(const FocusRequest& request, const ax::Element& element, FocusStepsOutcome& outcome)
{
    SkyLightState& s = SkyLight::state();
    const Key key{request.pid, request.wid};
    const ax::Status error = ax::performAction(element, ax::kAXRaiseAction);
    if (error == ax::kAXErrorSuccess) {
        auto guard = s.guard();
        s.raiseFailures.erase(key);
        return true;
    }
    const double now = dispatch::uptime();
    bool keep = true;
    {
        auto guard = s.guard();
        auto [entry, inserted] = s.raiseFailures.try_emplace(key, SkyLight::RaiseFailure{0, now});
        entry->second.count += 1;
        keep = entry->second.count < SkyLight::kRaiseFailureLimit ||
               now - entry->second.firstAt < SkyLight::kRaiseFailureSpan;
        if (!keep) {
            s.cachedElements.erase(key);
            s.evictedBadElements[key] = element;
            s.raiseFailures.erase(key);
        }
    }
    if (keep) {
        appLog(QStringLiteral("[SkyLight] raise 失败但保留 AX 元素 wid=%1 crossSpace=%2 raiseErr=%3，下次热键重试")
                   .arg(request.wid)
                   .arg(logBool(request.crossSpace))
                   .arg(error));
        // An element made invalid on the current Space is replaced at once instead of next time.
        if (error == ax::kAXErrorInvalidUIElement && !request.crossSpace) outcome.halfDead = true;
    } else {
        outcome.evicted = true;
        appLog(QStringLiteral("[SkyLight] raise 连续失败超过阈值，驱逐坏 AX 元素 wid=%1 crossSpace=%2 raiseErr=%3，安排重解析")
                   .arg(request.wid)
                   .arg(logBool(request.crossSpace))
                   .arg(error));
    }
    return false;
}

// Pin, front process, key-window record, raise, restore the origin. On the CGS queue.
FocusStepsOutcome performFocusSteps(const FocusRequest& request, const std::optional<ax::Element>& element,
                                    bool zombieShell)
{
    FocusStepsOutcome outcome;
    const ws::ConnectionID connection = SkyLight::mainConnection();

    if (request.unminimize && element) ax::setAttribute(*element, ax::kAXMinimizedAttribute, platform::Value(false));

    for (uint64_t space : request.targetSpaces) {
        const ws::Status status = ws::spaceSetFrontPSN(connection, space, request.psn);
        if (status != 0)
            appLog(QStringLiteral("[SkyLight] 钉目标 Space 前台失败 targetSpace=%1 pid=%2 status=%3")
                       .arg(space)
                       .arg(request.pid)
                       .arg(status));
    }

    const ws::Status frontStatus = ws::setFrontProcessWithOptions(request.psn, request.wid, ws::kCPSUserGenerated);
    SkyLight::postKeyWindowEvent(request.psn, request.wid);

    bool raised = false;
    if (element) {
        raised = raiseCounted(request, *element, outcome);
    } else if (!zombieShell) {
        appLog(QStringLiteral("[SkyLight] raise 跳过：无 AX 元素 wid=%1 crossSpace=%2")
                   .arg(request.wid)
                   .arg(logBool(request.crossSpace)));
    }

    if (request.originFrontPID && *request.originFrontPID != request.pid) {
        const int32_t frontPID = *request.originFrontPID;
        const ws::ProcessResult origin = ws::getProcessForPID(frontPID);
        if (origin.status != 0) {
            appLog(QStringLiteral("[SkyLight] 复原原 Space 前台失败：GetProcessForPID 无此进程 originFrontPID=%1")
                       .arg(frontPID));
        } else if (const ws::Status status = ws::spaceSetFrontPSN(connection, request.originSpace, origin.psn);
                   status != 0) {
            appLog(QStringLiteral("[SkyLight] 复原原 Space 前台失败 originSpace=%1 originFrontPID=%2 status=%3")
                       .arg(request.originSpace)
                       .arg(frontPID)
                       .arg(status));
        }
    }

    const std::optional<workspace::RunningApplication> app = workspace::runningApplication(request.pid);
    const bool hidden = app && app->isHidden();
    appLog(QStringLiteral("[SkyLight] focus wid=%1 crossSpace=%2 slps=%3 raised=%4 hidden=%5")
               .arg(request.wid)
               .arg(logBool(request.crossSpace))
               .arg(frontStatus)
               .arg(logBool(raised))
               .arg(logBool(hidden)));

    if (request.crossSpace) armSpaceArrivalResend(request.pid, request.wid, request.targetSpaces, element);
    return outcome;
}

// The app's fresh element of the window replaces one that answered -25202, and is raised once.
void recoverHalfDeadElement(int32_t pid, uint32_t wid)
{
    const SkyLight::ElementMap published = SkyLight::enumerateWindowElements(pid, {wid});
    auto found = published.find(wid);
    if (found == published.end()) {
        appLog(QStringLiteral("[SkyLight] 半死恢复：published 无同 wid 鲜元素 wid=%1（红灯壳/未回屏），不重 raise，沿用 reopen")
                   .arg(wid));
        return;
    }
    SkyLightState& s = SkyLight::state();
    {
        auto guard = s.guard();
        SkyLight::cacheElement(pid, wid, found->second);
    }
    const ax::Status error = ax::performAction(found->second, ax::kAXRaiseAction);
    if (error != ax::kAXErrorSuccess) {
        appLog(QStringLiteral("[SkyLight] 半死恢复：鲜元素重 raise 仍失败 wid=%1 err=%2，沿用下次热键重试").arg(wid).arg(error));
        return;
    }
    {
        auto guard = s.guard();
        s.raiseFailures.erase({pid, wid});
    }
    appLog(QStringLiteral("[SkyLight] 半死恢复成功 wid=%1，同 wid 重新枚举换 token 重 raise 成功，一次热键救回").arg(wid));
}

// One focus sequence, on the accessibility-commands queue.
void runFocusSequence(const FocusRequest& request)
{
    const int32_t pid = request.pid;
    const uint32_t wid = request.wid;
    std::optional<ax::Element> element = request.element;

    // A zombie shell (0×0) is neither raised nor repaired; its front-process request still goes out.
    bool zombieShell = false;
    if (element && SkyLight::axGeometryLiveness(*element).liveness == SkyLight::WindowLiveness::dead) {
        SkyLight::invalidateDeadWindow(pid, wid, QStringLiteral("聚焦前活性复检 .dead"));
        appLog(QStringLiteral("[SkyLight] 聚焦前检出僵尸空壳 wid=%1，跳过 raise/repair").arg(wid));
        element.reset();
        zombieShell = true;
    }
    bool needsRepair = !element && !zombieShell;

    // Across Spaces there is no later chance within this hot key: resolve the element now.
    if (request.crossSpace && needsRepair) {
        const double started = dispatch::uptime();
        element = SkyLight::resolveElementOnInventoryQueue(pid, wid);
        const QString elapsed = SkyLight::doubleText(dispatch::uptime() - started);
        if (element) {
            needsRepair = false;
            appLog(QStringLiteral("[SkyLight] 跨Space聚焦前同步补到AX元素 wid=%1 耗时=%2s，本轮直接raise").arg(wid).arg(elapsed));
        } else {
            appLog(QStringLiteral("[SkyLight] 跨Space聚焦前同步解析AX元素失败 wid=%1 耗时=%2s，序列后异步repair")
                       .arg(wid)
                       .arg(elapsed));
        }
    }

    const FocusStepsOutcome outcome =
        SkyLight::onCGSQueue([&] { return performFocusSteps(request, element, zombieShell); });

    if (outcome.halfDead) recoverHalfDeadElement(pid, wid);
    if (outcome.evicted) {
        needsRepair = true;
        if (SkyLight::BadElementHandler handler = SkyLight::badElementHandler()) handler(pid, wid);
    }
    if (needsRepair) SkyLight::scheduleElementRepair(pid, wid);
}

} // namespace

bool SkyLight::focus(uint32_t windowID, int32_t pid, std::optional<ax::Element> element, bool unminimize,
                     std::optional<bool> crossSpace)
{
    const ws::ProcessResult process = ws::getProcessForPID(pid);
    if (process.status != 0) {
        appLog(QStringLiteral("[SkyLight] GetProcessForPID 失败 pid=%1").arg(pid));
        return false;
    }

    // A burst of confirmations of one window must not restart a Space transition under way.
    SkyLightState& s = state();
    const Key key{pid, windowID};
    const double now = dispatch::uptime();
    bool swallowed = false;
    {
        auto guard = s.guard();
        auto it = s.focusRecords.find(key);
        swallowed = it != s.focusRecords.end() && it->second.unminimize == unminimize &&
                    now - it->second.at < kFocusRepeatWindow;
        if (!swallowed) s.focusRecords[key] = FocusRecord{now, unminimize};
    }
    if (swallowed) {
        appLog(QStringLiteral("[SkyLight] 窗内重复聚焦 wid=%1 unminimize=%2，吞掉避免重启在途转换")
                   .arg(windowID)
                   .arg(logBool(unminimize)));
        return true;
    }

    FocusRequest request;
    request.pid = pid;
    request.wid = windowID;
    request.psn = process.psn;
    request.unminimize = unminimize;
    request.originSpace = mainDisplayCurrentSpace();
    const std::vector<uint64_t> spaces = spacesForWindow(windowID);
    const bool onOrigin = std::find(spaces.begin(), spaces.end(), request.originSpace) != spaces.end();
    request.crossSpace = crossSpace.value_or(request.originSpace != 0 && !spaces.empty() && !onOrigin);
    if (request.crossSpace) {
        if (auto front = workspace::frontmostApplication()) request.originFrontPID = front->processIdentifier();
        for (uint64_t space : spaces)
            if (space != request.originSpace) request.targetSpaces.push_back(space);
    }

    if (!element) {
        request.element = cachedElement(pid, windowID);
    } else if (isEvictedBadElement(pid, windowID, *element)) {
        appLog(QStringLiteral("[SkyLight] 调用方传入已驱逐坏元素 wid=%1，改用缓存/重解析元素").arg(windowID));
        request.element = cachedElement(pid, windowID);
    } else {
        {
            auto guard = s.guard();
            cacheElement(pid, windowID, *element);
        }
        request.element = std::move(element);
    }

    accessibilityCommandsQueue().async([request = std::move(request)] { runFocusSequence(request); });
    return true;
}

QByteArray SkyLight::keyWindowEventRecord(uint32_t wid)
{
    QByteArray record(ws::kEventRecordSize, '\0');
    char* bytes = record.data();
    bytes[0x04] = static_cast<char>(0xF8);
    bytes[0x08] = 0x01;
    constexpr uint64_t kTimestamp = 0x41124F8000000000ULL; // the double 300000.0
    qToLittleEndian<uint64_t>(kTimestamp, bytes + 0x20);
    qToLittleEndian<uint64_t>(kTimestamp, bytes + 0x28);
    bytes[0x3A] = 0x10;
    qToLittleEndian<uint32_t>(wid, bytes + ws::kEventRecordWindowOffset);
    return record;
}

void SkyLight::postKeyWindowEvent(ws::ProcessSerialNumber psn, uint32_t wid)
{
    ws::postEventRecordTo(psn, keyWindowEventRecord(wid));
}

} // namespace velmor
