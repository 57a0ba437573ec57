/*
 * Runs minimize, un-minimize and state-read commands one after another, each ending by calling the
 * `done` it was given. submit appends a command to the shared Line and starts it if none runs;
 * runNext then passes itself along as `done`, so the chain goes on until the line is empty. A
 * minimize goes from the write to checkMinimized, and from there to retryMinimizeWithFreshElement
 * when the write failed or was not confirmed. Each of these paths must call `done` exactly once:
 * without it the line stops for good, and a second call would let two commands overlap.
 */
#include "actions/WindowMinimizeCommands.h"

#include "actions/ActionTrace.h"

#include "inventory/SkyLight.h"
#include "inventory/SkyLightState.h"
#include "platform/ax/Accessibility.h"
#include "platform/windowserver/Constants.h"
#include "services/AppLog.h"
#include "services/AppServices.h"

#include <deque>

namespace velmor {

namespace ws = windowserver;

namespace {

ax::Status writeMinimized(const ax::Element& element, bool minimized)
{
    return ax::setAttribute(element, ax::kAXMinimizedAttribute, platform::Value(minimized));
}

// The lambda works on this call's own arguments by reference, so it is valid only while trace
// runs.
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

// The commands waiting behind the one that runs. Only the queued steps touch it after submit.
struct WindowMinimizeCommands::Line {
    // Guards `waiting` and `running`, which callers of submit and the commands queue both change.
    std::mutex mutex;
    std::deque<Command> waiting;
    bool running = false;
    dispatch::Queue queue;

    // On the commands queue: starts the next command, or notes that none runs.
    static void runNext(const std::shared_ptr<Line>& self)
    {
        Command next;
        {
            std::lock_guard guard(self->mutex);
            // Finding the line empty and clearing `running` happen under one lock. A command
            // submitted at that moment is therefore either seen here or finds `running` false and
            // starts the line itself.
            if (self->waiting.empty()) {
                self->running = false;
                return;
            }
            next = std::move(self->waiting.front());
            self->waiting.pop_front();
        }
        // Called with the mutex released, because a command may call `done` before it returns, as
        // an un-minimize does, and runNext would then lock the same mutex again on this thread.
        next([self] { runNext(self); });
    }
};

void WindowMinimizeCommands::submit(Command command)
{
    // Fetched before the lock below: commandsQueue takes the same non-recursive mutex.
    const dispatch::Queue queue = commandsQueue();
    std::shared_ptr<Line> current;
    {
        std::lock_guard guard(mutex);
        if (!line) {
            line = std::make_shared<Line>();
            line->queue = queue;
        }
        current = line;
    }
    {
        std::lock_guard guard(current->mutex);
        current->waiting.push_back(std::move(command));
        // The running command's `done` will reach the new one, so a second start here would break
        // the one-at-a-time order.
        if (current->running) return;
        current->running = true;
    }
    queue.async([current] { Line::runNext(current); });
}

namespace {

// Evicts the element, and 50 ms later resolves a fresh one on the pid's inventory queue and writes to
// it once, unchecked; `done` comes 50 ms after that.
void retryMinimizeWithFreshElement(const dispatch::Queue& queue, const ax::Element& element, int32_t pid, uint32_t wid,
                                   const std::function<void()>& done)
{
    traceMinimizeStep(QStringLiteral("retry"), wid);
    SkyLight::evictBadElement(pid, wid, element);
    queue.asyncAfter(0.05, [queue, element, pid, wid, done] {
        const uint64_t generation = SkyLight::repairGeneration(pid);
        dispatch::Queue inventory;
        {
            // The state guard covers only the queue lookup and is released before the blocking
            // resolve, so the state is not held locked while that runs.
            auto guard = SkyLight::state().guard();
            inventory = SkyLight::inventoryQueue(pid);
        }
        const std::optional<ax::Element> fresh =
            inventory.syncResult([&] { return SkyLight::resolveElement(pid, wid, generation); });
        if (!fresh) {
            appLog(QStringLiteral("[AppWindowSwitcher] 坏元素替换后未取到窗口，放弃最小化 wid=%1").arg(wid));
            traceMinimizeStep(QStringLiteral("gaveUp"), wid);
        } else if (fresh->same(element)) {
            // Identity, not equality: a new handle to the same element is what the eviction asked for.
            appLog(QStringLiteral("[AppWindowSwitcher] 坏元素未被替换（窗口可能在其他 Space），放弃最小化 wid=%1").arg(wid));
            traceMinimizeStep(QStringLiteral("gaveUp"), wid);
        } else if (const ax::Status status = writeMinimized(*fresh, true); status != ax::kAXErrorSuccess) {
            appLog(QStringLiteral("[AppWindowSwitcher] 新鲜元素最小化仍失败 status=%1 wid=%2").arg(status).arg(wid));
        }
        // Reached on all three failures as well as on success, so a window that cannot be
        // minimized never blocks the commands behind it.
        queue.asyncAfter(0.05, done);
    });
}

// Check `check` (1 or 2) of a written minimize, 300 ms after the write and 200 ms after the first.
void checkMinimized(const dispatch::Queue& queue, const ax::Element& element, int32_t pid, uint32_t wid, int check,
                    const std::function<void()>& done)
{
    // Indexed by check - 1: check 1 waits 0.3 s and check 2 another 0.2 s, so an unconfirmed
    // minimize goes to the retry about 0.5 s after its write.
    static constexpr double kWaits[] = {0.3, 0.2};
    queue.asyncAfter(kWaits[check - 1], [queue, element, pid, wid, check, done] {
        const std::map<uint32_t, uint64_t> tags = SkyLight::windowTags({wid});
        const auto found = tags.find(wid);
        traceMinimizeStep(QStringLiteral("check"), wid,
                          {{QStringLiteral("check"), platform::Value(check)},
                           {QStringLiteral("orderedOut"),
                            found == tags.end() ? platform::Value()
                                                : platform::Value((found->second & ws::kWindowTagOrderedOut) != 0)}});
        // A missing tag word proves nothing either way, so it is logged and then treated like an
        // unconfirmed minimize: another check, or the retry after the second.
        if (found == tags.end()) {
            appLog(QStringLiteral("[AppWindowSwitcher] 最小化回查 tag 缺键，状态未知 wid=%1 轮=%2").arg(wid).arg(check));
        } else if (found->second & ws::kWindowTagOrderedOut) {
            queue.asyncAfter(0.05, done);
            return;
        }
        if (check < 2) return checkMinimized(queue, element, pid, wid, check + 1, done);
        appLog(QStringLiteral("[AppWindowSwitcher] 最小化写入未生效，驱逐坏元素并重试 wid=%1").arg(wid));
        retryMinimizeWithFreshElement(queue, element, pid, wid, done);
    });
}

} // namespace

void WindowMinimizeCommands::minimizeOnQueue(const ax::Element& element, int32_t pid, uint32_t wid)
{
    const dispatch::Queue queue = commandsQueue();
    submit([queue, element, pid, wid](std::function<void()> done) {
        const ax::Status status = writeMinimized(element, true);
        traceMinimizeStep(QStringLiteral("issued"), wid, {{QStringLiteral("status"), platform::Value(int(status))}});
        // Success only means that the write was accepted, so the tag word is checked next. A
        // failed write has nothing to check and goes straight to the retry.
        if (status == ax::kAXErrorSuccess) return checkMinimized(queue, element, pid, wid, 1, done);
        appLog(QStringLiteral("[AppWindowSwitcher] AXMinimized 写入返回失败 status=%1 wid=%2").arg(status).arg(wid));
        retryMinimizeWithFreshElement(queue, element, pid, wid, done);
    });
}

void WindowMinimizeCommands::unminimizeOnQueue(const ax::Element& element)
{
    submit([element](std::function<void()> done) {
        // The status is ignored and nothing is checked, so the next command starts right after
        // this write.
        writeMinimized(element, false);
        done();
    });
}

void WindowMinimizeCommands::readMinimizedStates(const std::vector<uint32_t>& wids,
                                                 std::function<void(MinimizedStates)> completion)
{
    const dispatch::Queue verifying = verificationQueue();
    submit([verifying, wids, completion = std::move(completion)](std::function<void()> done) {
        // The wait happens on the verification queue while `done` is called at once, so a read
        // does not delay later commands. Those may run within the 300 ms, and their effect can
        // then show in the states.
        verifying.asyncAfter(0.3, [wids, completion] {
            MinimizedStates states;
            for (const auto& [wid, tags] : SkyLight::windowTags(wids)) states[wid] = (tags & ws::kWindowTagOrderedOut) != 0;
            dispatch::main().async([completion, states = std::move(states)] { completion(states); });
        });
        done();
    });
}

} // namespace velmor
