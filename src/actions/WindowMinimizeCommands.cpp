#include "actions/WindowMinimizeCommands.h"

#include "actions/ActionTrace.h"

#include "inventory/SkyLight.h"
#include "inventory/SkyLightState.h"
#include "platform/ax/Accessibility.h"
#include "platform/windowserver/Constants.h"
#include "services/AppLog.h"
#include "services/AppServices.h"

namespace velmor {

namespace ws = windowserver;

namespace {

ax::Status writeMinimized(const ax::Element& element, bool minimized)
{
    return ax::setAttribute(element, ax::kAXMinimizedAttribute, platform::Value(minimized));
}

void traceMinimizeStep(const QString& phase, uint32_t wid, platform::ValueDict extra = {})
{
    ActionTrace::shared().trace(QStringLiteral("minimize"), [&] {
        extra.emplace(QStringLiteral("wid"), platform::Value(int64_t(wid)));
        extra.emplace(QStringLiteral("phase"), platform::Value(phase));
        return extra;
    });
}

} // namespace

WindowMinimizeCommands& WindowMinimizeCommands::shared()
{
    return AppServices::current().shared<WindowMinimizeCommands>();
}

dispatch::Queue WindowMinimizeCommands::commandsQueue()
{
    std::lock_guard guard(mutex);
    if (!commands.isValid())
        commands = dispatch::queue(QStringLiteral("com.velmor.minimize-commands"), dispatch::QoS::userInitiated);
    return commands;
}

dispatch::Queue WindowMinimizeCommands::verificationQueue()
{
    std::lock_guard guard(mutex);
    if (!verification.isValid())
        verification = dispatch::queue(QStringLiteral("com.velmor.minimize-verification"), dispatch::QoS::utility);
    return verification;
}

void WindowMinimizeCommands::minimizeOnQueue(const ax::Element& element, int32_t pid, uint32_t wid)
{
    commandsQueue().async([element, pid, wid] { minimizeAndVerify(element, pid, wid); });
}

void WindowMinimizeCommands::unminimizeOnQueue(const ax::Element& element)
{
    commandsQueue().async([element] { writeMinimized(element, false); });
}

void WindowMinimizeCommands::readMinimizedStates(const std::vector<uint32_t>& wids,
                                                 std::function<void(MinimizedStates)> completion)
{
    const dispatch::Queue verifying = verificationQueue();
    commandsQueue().async([verifying, wids, completion = std::move(completion)] {
        verifying.asyncAfter(0.3, [wids, completion] {
            MinimizedStates states;
            for (const auto& [wid, tags] : SkyLight::windowTags(wids)) states[wid] = (tags & ws::kWindowTagOrderedOut) != 0;
            dispatch::main().async([completion, states = std::move(states)] { completion(states); });
        });
    });
}

void WindowMinimizeCommands::minimizeAndVerify(const ax::Element& element, int32_t pid, uint32_t wid)
{
    const ax::Status status = writeMinimized(element, true);
    traceMinimizeStep(QStringLiteral("issued"), wid, {{QStringLiteral("status"), platform::Value(int(status))}});
    if (status != ax::kAXErrorSuccess) {
        appLog(QStringLiteral("[AppWindowSwitcher] AXMinimized 写入返回失败 status=%1 wid=%2").arg(status).arg(wid));
    } else {
        // The sleeps hold the queue on purpose: the next command waits until this one is confirmed.
        const double waits[] = {0.3, 0.2};
        for (int check = 1; check <= 2; ++check) {
            dispatch::sleep(waits[check - 1]);
            const std::map<uint32_t, uint64_t> tags = SkyLight::windowTags({wid});
            const auto found = tags.find(wid);
            traceMinimizeStep(QStringLiteral("check"), wid,
                              {{QStringLiteral("check"), platform::Value(check)},
                               {QStringLiteral("orderedOut"),
                                found == tags.end() ? platform::Value()
                                                    : platform::Value((found->second & ws::kWindowTagOrderedOut) != 0)}});
            if (found == tags.end()) {
                appLog(QStringLiteral("[AppWindowSwitcher] 最小化回查 tag 缺键，状态未知 wid=%1 轮=%2").arg(wid).arg(check));
                continue;
            }
            if (found->second & ws::kWindowTagOrderedOut) {
                dispatch::sleep(0.05);
                return;
            }
        }
        appLog(QStringLiteral("[AppWindowSwitcher] 最小化写入未生效，驱逐坏元素并重试 wid=%1").arg(wid));
    }
    retryMinimizeWithFreshElement(element, pid, wid);
    dispatch::sleep(0.05);
}

void WindowMinimizeCommands::retryMinimizeWithFreshElement(const ax::Element& element, int32_t pid, uint32_t wid)
{
    traceMinimizeStep(QStringLiteral("retry"), wid);
    SkyLight::evictBadElement(pid, wid, element);
    dispatch::sleep(0.05);
    const uint64_t generation = SkyLight::repairGeneration(pid);
    dispatch::Queue inventory;
    {
        auto guard = SkyLight::state().guard();
        inventory = SkyLight::inventoryQueue(pid);
    }
    const std::optional<ax::Element> fresh =
        inventory.syncResult([&] { return SkyLight::resolveElement(pid, wid, generation); });
    if (!fresh) {
        appLog(QStringLiteral("[AppWindowSwitcher] 坏元素替换后未取到窗口，放弃最小化 wid=%1").arg(wid));
        traceMinimizeStep(QStringLiteral("gaveUp"), wid);
        return;
    }
    // Identity, not equality: a new handle to the same element is what the eviction asked for.
    if (fresh->same(element)) {
        appLog(QStringLiteral("[AppWindowSwitcher] 坏元素未被替换（窗口可能在其他 Space），放弃最小化 wid=%1").arg(wid));
        traceMinimizeStep(QStringLiteral("gaveUp"), wid);
        return;
    }
    const ax::Status status = writeMinimized(*fresh, true);
    if (status != ax::kAXErrorSuccess)
        appLog(QStringLiteral("[AppWindowSwitcher] 新鲜元素最小化仍失败 status=%1 wid=%2").arg(status).arg(wid));
}

} // namespace velmor
