/*
 * Runs a task's coroutine in steps and settles how its life ends. adoptRoot hands over the frame
 * and enters the task in the registry; schedule posts steps, each making the task current while it
 * runs. The end comes through markFinished, or through abandonAll, which destroys the frame
 * instead. Both take the task out of the registry. Per-task state is guarded by the task's mutex
 * and the registry by its own; handlers, callbacks and frame destruction run with both released,
 * because they may call back in here.
 */
#include "platform/dispatch/TaskContext.h"

#include "platform/dispatch/Executor.h"

#include <utility>

namespace velmor::dispatch {

namespace {

thread_local TaskContext* tCurrent = nullptr;

// Unfinished tasks by creation order; the registry is what keeps a suspended task alive while
// nothing else refers to it.
struct Registry {
    std::mutex mutex;
    uint64_t nextSerial = 1;
    std::map<uint64_t, std::shared_ptr<TaskContext>> live;
};

Registry& registry()
{
    static auto* r = new Registry(); // never destroyed: tasks may end during static destruction
    return *r;
}

uint64_t takeSerial()
{
    std::lock_guard lock(registry().mutex);
    return registry().nextSerial++;
}

} // namespace

// Makes a task current for the length of one step. The earlier value is put back rather than null,
// so a step that runs inside another leaves the outer task current again.
class TaskContext::Step {
public:
    explicit Step(TaskContext* task) : previous(std::exchange(tCurrent, task)) {}
    ~Step() { tCurrent = previous; }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

private:
    TaskContext* previous;
};

// The executor installed at this moment is the one the task stays tied to: abandonAll and
// liveCount compare this pointer, even if another executor is installed later.
TaskContext::TaskContext(TaskPriority priority, Queue executor, Origin origin)
    : taskPriority(priority), startOrigin(origin), madeUnder(Executor::installed()), serial(takeSerial()),
      queue(std::move(executor))
{
}

TaskContext::~TaskContext()
{
    // Still set only when the task goes away with its frame neither ended nor taken by
    // markAbandoned; destroying it runs the destructors of the coroutine's locals.
    if (root) root.destroy();
}

TaskContext* TaskContext::current() { return tCurrent; }

std::shared_ptr<TaskContext> TaskContext::currentShared()
{
    return tCurrent ? tCurrent->shared_from_this() : nullptr;
}

Queue TaskContext::executor() const
{
    std::lock_guard lock(mutex);
    return queue;
}

void TaskContext::setExecutor(const Queue& q)
{
    std::lock_guard lock(mutex);
    queue = q;
}

void TaskContext::cancel()
{
    std::map<uint64_t, Closure> handlers;
    std::vector<std::weak_ptr<TaskContext>> kids;
    {
        std::lock_guard lock(mutex);
        // An abandoned task's handlers may refer to what already ended with its executor.
        if (abandoned) return;
        // The exchange lets one caller through; a second or concurrent cancel sees true and
        // leaves, so no handler runs twice.
        if (cancelled.exchange(true, std::memory_order_acq_rel)) return;
        handlers = std::exchange(cancellationHandlers, {});
        kids = children;
    }
    for (auto& [id, handler] : handlers)
        handler();
    for (auto& weak : kids) {
        if (auto child = weak.lock()) child->cancel();
    }
}

uint64_t TaskContext::addCancellationHandler(Closure handler)
{
    {
        std::lock_guard lock(mutex);
        // cancel sets the flag under this same mutex, so a handler is either stored before cancel
        // collects the map or sees the flag here and runs at once. None can fall in between.
        if (!isCancelled()) {
            const uint64_t id = nextHandlerId++;
            cancellationHandlers.emplace(id, std::move(handler));
            return id;
        }
    }
    handler();
    return 0;
}

void TaskContext::removeCancellationHandler(uint64_t id)
{
    // Declared before the lock, so it is destroyed after the unlock: the closure's captures may
    // call back into this task as they go.
    Closure removed;
    std::lock_guard lock(mutex);
    auto it = cancellationHandlers.find(id);
    if (it == cancellationHandlers.end()) return;
    removed = std::move(it->second);
    cancellationHandlers.erase(it);
}

void TaskContext::adoptChild(const std::shared_ptr<TaskContext>& child)
{
    {
        std::lock_guard lock(mutex);
        if (!isCancelled()) {
            // Drops entries of children already gone, so a long-lived parent that keeps starting
            // tasks does not pile up dead pointers.
            std::erase_if(children, [](const auto& weak) { return weak.expired(); });
            children.push_back(child);
            return;
        }
    }
    child->cancel();
}

void TaskContext::schedule(std::coroutine_handle<> handle)
{
    Queue q = executor();
    // The closure's shared pointer keeps the task alive until the step has run. The abandoned
    // check must come before resume, since the handle of an abandoned task points to a destroyed
    // frame. The mutex is released first because the resumed code may lock it, for example through
    // setExecutor.
    q.async(
        [self = shared_from_this(), handle] {
            {
                std::lock_guard lock(self->mutex);
                if (self->abandoned) return;
            }
            Step step(self.get());
            handle.resume();
        },
        startOrigin);
}

bool TaskContext::isFinished() const
{
    std::lock_guard lock(mutex);
    return finished;
}

bool TaskContext::whenFinished(Closure fn)
{
    std::lock_guard lock(mutex);
    // An abandoned task also answers false, so the caller must not take false as proof of a
    // result; TaskGroup looks for one before using it.
    if (finished || abandoned) return false;
    finishCallbacks.push_back(std::move(fn));
    return true;
}

void TaskContext::adoptRoot(std::coroutine_handle<> r)
{
    {
        std::lock_guard lock(mutex);
        root = r;
    }
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    // shared_from_this needs an owning shared_ptr, so this cannot be done from the constructor.
    reg.live.emplace(serial, shared_from_this());
}

// Forgets the frame without destroying it, so that neither the destructor nor markAbandoned
// destroys it a second time.
void TaskContext::rootEnded()
{
    std::lock_guard lock(mutex);
    root = {};
}

void TaskContext::markFinished()
{
    std::vector<Closure> callbacks;
    std::map<uint64_t, Closure> handlers;
    {
        std::lock_guard lock(mutex);
        finished = true;
        callbacks = std::exchange(finishCallbacks, {});
        handlers = std::exchange(cancellationHandlers, {});
    }
    // Holds the registry's reference until the callbacks have run; without it, erasing the entry
    // could delete this object in the middle of the method.
    std::shared_ptr<TaskContext> registered;
    {
        auto& reg = registry();
        std::lock_guard lock(reg.mutex);
        auto it = reg.live.find(serial);
        if (it != reg.live.end()) {
            registered = std::move(it->second);
            reg.live.erase(it);
        }
    }
    for (auto& fn : callbacks)
        fn();
}

std::coroutine_handle<> TaskContext::markAbandoned()
{
    std::vector<Closure> callbacks;
    std::map<uint64_t, Closure> handlers;
    std::vector<std::weak_ptr<TaskContext>> kids;
    std::coroutine_handle<> frame;
    {
        std::lock_guard lock(mutex);
        // An empty handle tells abandonAll that there is no frame to destroy.
        if (finished || abandoned) return {};
        abandoned = true;
        frame = std::exchange(root, {});
        // Callbacks and handlers are moved out and dropped uncalled, after the mutex is released.
        callbacks = std::exchange(finishCallbacks, {});
        handlers = std::exchange(cancellationHandlers, {});
        kids = std::exchange(children, {});
    }
    return frame;
}

void TaskContext::abandonAll(const Executor* executor)
{
    // Destroying a frame may drop the last reference to other tasks or even start new ones; go on
    // until none of that executor is left.
    for (;;) {
        // These references keep the tasks of this pass alive until their frames are destroyed. The
        // registry lock is released before that, because a task started by a destructor registers
        // itself and needs it.
        std::vector<std::shared_ptr<TaskContext>> doomed;
        {
            auto& reg = registry();
            std::lock_guard lock(reg.mutex);
            for (auto it = reg.live.begin(); it != reg.live.end();) {
                if (it->second->madeUnder == executor) {
                    doomed.push_back(std::move(it->second));
                    it = reg.live.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (doomed.empty()) return;
        // Every task is marked first, so a frame destroyed below (a group cancelling its children,
        // say) finds the others inert.
        std::vector<std::coroutine_handle<>> frames;
        for (auto& task : doomed)
            frames.push_back(task->markAbandoned());
        for (std::coroutine_handle<> frame : frames) {
            if (frame) frame.destroy();
        }
    }
}

std::size_t TaskContext::liveCount(const Executor* executor)
{
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    std::size_t n = 0;
    for (const auto& [serialNumber, task] : reg.live) {
        if (task->madeUnder == executor) ++n;
    }
    return n;
}

} // namespace velmor::dispatch
