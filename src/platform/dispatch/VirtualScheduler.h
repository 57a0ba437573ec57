#pragma once
// The virtual-time executor's engine, behind VirtualTimeEnvironment.
//
// Logical threads: main (the thread that created the environment, i.e. the test's thread), one per
// serial queue, and a pool for the global queues that grows when all its threads are blocked. Each
// but main is an OS thread, yet only the holder of the single baton runs; the others wait on their
// own condition variable. So a job blocked deep in a simulated call keeps its stack while others run.
//
// Choosing who runs: among the runnable (a blocked thread whose wake condition holds; a queue free
// to start its earliest due item) the smallest (ready time, sequence) wins. Items carry their due
// time and a global submission number; a thread woken by a signal is ready at the signal's time with
// a fresh number; one woken by its time-out is ready at the deadline with the number it took when it
// blocked. When nothing is runnable the clock jumps to the next due item or timed wake.
//
// Main is the scheduler: fastForwardBy, runUntilIdle and every blocking call made on main run the
// choose-and-hand-over loop on main's stack. Main's own items never start while main is blocked.
// A worker that blocks or finishes a job picks the next runnable itself and hands the baton straight
// to it (or back to main when nothing is runnable, so main moves the clock).
//
// Every field below is guarded by `mutex`; the clock is also readable without it.

#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/Job.h"
#include "platform/dispatch/QueueImpl.h"
#include "platform/dispatch/TimedHeap.h"

#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmor::dispatch {

using Nanos = std::int64_t;

class VirtualScheduler;
struct LogicalThread;

struct VirtualKey {
    Nanos time = 0;
    std::uint64_t seq = 0;
    auto operator<=>(const VirtualKey&) const = default;
};

// A sync waiting for its serial queue to reach it.
struct VirtualBarrier {
    LogicalThread* requester = nullptr;
    bool granted = false;
    bool abandoned = false;
};

class VirtualQueue;

struct VirtualEntry {
    Nanos due = 0;
    std::uint64_t seq = 0;
    Job job;
    std::shared_ptr<VirtualBarrier> barrier;
    VirtualQueue* queue = nullptr;

    bool isDead() const { return barrier ? barrier->abandoned : job.isCancelled(); }
};

class VirtualQueue final : public QueueImpl {
public:
    VirtualQueue(std::weak_ptr<VirtualScheduler> scheduler, const QString& label, QoS qos, QueueKind kind);
    void enqueue(Seconds delay, Job job) override;
    void syncOnto(const Closure& fn, Origin origin) override;

    // Guarded by the scheduler's mutex.
    TimedHeap<VirtualEntry> heap;        // unused for global queues: the pool shares one heap
    LogicalThread* thread = nullptr;     // serial: its logical thread, made when it first runs
    LogicalThread* runningOn = nullptr;  // serial: a job of this queue is on that thread's stack
    LogicalThread* heldBy = nullptr;     // serial: a sync from that thread holds the queue

private:
    std::weak_ptr<VirtualScheduler> scheduler;
};

struct WaitSpec {
    std::function<bool()> ready; // may be empty: woken only by the deadline or explicitly
    std::optional<Nanos> deadline;
    QString what;
};

struct LogicalThread {
    enum class Kind { main, serial, pool };
    enum class State { idle, running, blocked };

    Kind kind = Kind::main;
    QString name;
    VirtualQueue* queue = nullptr; // serial
    std::thread os;                // not for main
    std::condition_variable cv;

    State state = State::idle;
    std::optional<VirtualEntry> start; // chosen to start this entry

    // The job on its stack, for dumps.
    bool hasJob = false;
    QString jobQueue;
    Origin jobOrigin;

    WaitSpec* wait = nullptr;
    std::uint64_t blockSeq = 0;
    std::optional<VirtualKey> readyKey;
    bool readyByCondition = false;
};

// Thrown out of a blocking call of a worker when the environment ends, to unwind the abandoned job.
struct ShutdownUnwind {};

class VirtualScheduler : public std::enable_shared_from_this<VirtualScheduler> {
public:
    VirtualScheduler(Seconds startUptime, Seconds startNow);
    ~VirtualScheduler();
    VirtualScheduler(const VirtualScheduler&) = delete;
    VirtualScheduler& operator=(const VirtualScheduler&) = delete;

    // On the creating thread, right after construction / before destruction.
    void start();
    void shutdown();

    // Executor
    Queue mainQueue();
    Queue makeQueue(const QString& label, QoS qos);
    Queue globalQueue(QoS qos);
    Seconds uptime() const;
    Seconds now() const;
    void timedBlock(Seconds d, const char* what, Origin origin, bool realSleepOffThread);
    void onNextIdle(Closure fn);
    bool wait(std::mutex& mutex, std::condition_variable& cv, const std::function<bool()>& ready,
              std::optional<Seconds> timeout, const WaitInfo& info);
    void notify(std::condition_variable& cv);

    // Queues
    void enqueue(VirtualQueue* queue, Seconds delay, Job job);
    void syncOnto(VirtualQueue* queue, const Closure& fn, Origin origin);

    // Environment
    void fastForwardBy(Seconds d);
    void advanceClock(Seconds d);
    void runUntilIdle();
    std::size_t pendingTaskCount() const;
    std::optional<Seconds> nextTaskDelay() const;
    QString describePending() const;
    void setDeadlockHandler(std::function<void(const QString&)> handler);

private:
    using Lock = std::unique_lock<std::mutex>;

    LogicalThread* currentThread() const;
    void requireMain(const char* call) const;
    void setClock(Nanos t) { clock.store(t, std::memory_order_release); }
    Nanos clockNow() const { return clock.load(std::memory_order_acquire); }

    // Scheduling (mutex held)
    LogicalThread* pickNext();
    void refreshWakes();
    std::optional<Nanos> nextEventTime();
    bool mainAvailable() const { return !mainLoops.empty() && !mainLoops.back(); }
    void purgeTop(TimedHeap<VirtualEntry>& heap);
    LogicalThread* threadFor(VirtualQueue* queue);
    LogicalThread* poolThread();
    void passBaton(LogicalThread* to);
    void handOver(Lock& lock, LogicalThread* self, LogicalThread* to);
    bool block(Lock& lock, LogicalThread* self, WaitSpec& spec);
    void mainLoop(Lock& lock, bool blocking, std::optional<Nanos> until);
    void runMainJob(Lock& lock);
    void runIdleCallbacks(Lock& lock);
    void flushGraveyard(Lock& lock);
    [[noreturn]] void reportDeadlock(Lock& lock);
    void syncOntoMain(LogicalThread* self, const Closure& fn, Origin origin);

    // Worker threads
    void workerMain(LogicalThread* self);
    void runStartedJobs(Lock& lock, LogicalThread* self);

    // Dumps (mutex held)
    QString describeLocked() const;
    QString describeThread(const LogicalThread& t) const;
    QString describeTime(Nanos t) const;

    mutable std::mutex mutex;
    std::atomic<Nanos> clock{0};
    const Nanos startClock;
    const Seconds startUptime;
    const Seconds startNow;
    std::uint64_t seq = 0;
    bool shuttingDown = false;
    bool ended = false;

    LogicalThread mainThread;
    std::vector<std::unique_ptr<LogicalThread>> serialThreads; // in creation order
    std::vector<std::unique_ptr<LogicalThread>> poolThreads;
    LogicalThread* baton = nullptr;
    std::map<std::uint64_t, LogicalThread*> blocked; // by blockSeq: the order wakes are stamped in
    std::vector<bool> mainLoops;                     // main's nested loops: true = a blocking call

    std::shared_ptr<VirtualQueue> mainImpl;
    std::vector<std::shared_ptr<VirtualQueue>> serialQueues; // in creation order
    std::array<std::shared_ptr<VirtualQueue>, 5> globals;
    TimedHeap<VirtualEntry> globalHeap;
    std::vector<Closure> idleCallbacks;
    std::vector<VirtualEntry> graveyard; // cancelled entries, destroyed outside the mutex

    std::function<void(const QString&)> deadlockHandler;
    std::unique_ptr<ExecutionContext::Scope> mainContext;
    LogicalThread* savedThread = nullptr;
    VirtualScheduler* savedScheduler = nullptr;
};

} // namespace velmor::dispatch
