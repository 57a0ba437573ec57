/*
 * Puts a virtual-time scheduler in place as the process's Executor while an environment object
 * lives. Executor calls go through a thin adapter to the scheduler; the test's calls to move the
 * clock, drain work or inspect what is pending bypass that interface and reach the same scheduler
 * directly. Live environments are also kept in a mutex-guarded list, from which the newest can be
 * looked up.
 */
#include "platform/dispatch/VirtualTimeEnvironment.h"

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/TaskContext.h"
#include "platform/dispatch/VirtualScheduler.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velmor::dispatch {

// The Executor face of the scheduler, installed for the environment's lifetime.
class VirtualExecutor final : public Executor {
public:
    VirtualExecutor(Seconds startUptime, Seconds startNow)
        : scheduler(std::make_shared<VirtualScheduler>(startUptime, startNow))
    {
        // The scheduler starts before it is installed, so code that finds this executor through
        // Executor never meets an unstarted one.
        scheduler->start();
        Executor::install(this);
    }

    ~VirtualExecutor() override
    {
        // Shutdown comes first and uninstall last: jobs unwinding from blocked calls still run
        // under this executor.
        scheduler->shutdown();
        // Suspended tasks hold no thread; with their queues gone they can never go on.
        TaskContext::abandonAll(this);
        Executor::uninstall(this);
    }

    Queue mainQueue() override { return scheduler->mainQueue(); }
    Queue makeQueue(const QString& label, QoS qos) override { return scheduler->makeQueue(label, qos); }
    Queue globalQueue(QoS qos) override { return scheduler->globalQueue(qos); }
    Seconds uptime() const override { return scheduler->uptime(); }
    Seconds now() const override { return scheduler->now(); }
    void sleep(Seconds d, Origin origin) override { scheduler->timedBlock(d, "sleep", origin, true); }
    void consume(Seconds d, Origin origin) override { scheduler->timedBlock(d, "consume", origin, false); }
    void onNextIdle(Closure fn) override { scheduler->onNextIdle(std::move(fn)); }
    bool wait(std::mutex& mutex, std::condition_variable& cv, const std::function<bool()>& ready,
              std::optional<Seconds> timeout, const WaitInfo& info) override
    {
        return scheduler->wait(mutex, cv, ready, timeout, info);
    }
    void notify(std::condition_variable& cv) override { scheduler->notify(cv); }

    // Queues hold only a weak_ptr to the scheduler, so a queue that outlives the environment
    // doesn't keep it alive.
    const std::shared_ptr<VirtualScheduler> scheduler;
};

namespace {

std::mutex& environmentsMutex()
{
    static std::mutex m;
    return m;
}

std::vector<VirtualTimeEnvironment*>& environments()
{
    static std::vector<VirtualTimeEnvironment*> list;
    return list;
}

} // namespace

VirtualTimeEnvironment::VirtualTimeEnvironment(Seconds startUptime, Seconds startNow)
    : executor(std::make_unique<VirtualExecutor>(startUptime, startNow))
{
    std::lock_guard lock(environmentsMutex());
    environments().push_back(this);
}

VirtualTimeEnvironment::~VirtualTimeEnvironment()
{
    // Done before taking the list's mutex, which isn't recursive: a job unwinding here that called
    // current() would otherwise deadlock. Until the erase below, current() can still return this
    // environment.
    executor.reset();
    std::lock_guard lock(environmentsMutex());
    // Erases by value, not from the back, so environments may leave the list in any order: with A
    // then B listed, removing A leaves B current.
    std::erase(environments(), this);
}

void VirtualTimeEnvironment::fastForwardBy(Seconds d)
{
    executor->scheduler->fastForwardBy(d);
}

void VirtualTimeEnvironment::advanceClock(Seconds d)
{
    executor->scheduler->advanceClock(d);
}

void VirtualTimeEnvironment::runUntilIdle()
{
    executor->scheduler->runUntilIdle();
}

size_t VirtualTimeEnvironment::pendingTaskCount() const
{
    return executor->scheduler->pendingTaskCount();
}

std::optional<Seconds> VirtualTimeEnvironment::nextTaskDelay() const
{
    return executor->scheduler->nextTaskDelay();
}

QString VirtualTimeEnvironment::describePending() const
{
    return executor->scheduler->describePending();
}

Seconds VirtualTimeEnvironment::uptime() const
{
    return executor->scheduler->uptime();
}

void VirtualTimeEnvironment::setDeadlockHandler(std::function<void(const QString& dump)> handler)
{
    executor->scheduler->setDeadlockHandler(std::move(handler));
}

VirtualTimeEnvironment* VirtualTimeEnvironment::current()
{
    std::lock_guard lock(environmentsMutex());
    return environments().empty() ? nullptr : environments().back();
}

} // namespace velmor::dispatch
