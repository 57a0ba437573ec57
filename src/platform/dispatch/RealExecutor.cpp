#include "platform/dispatch/RealExecutor.h"

#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/TaskContext.h"
#include "platform/dispatch/QueueImpl.h"
#include "platform/dispatch/TimedHeap.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace velmor::dispatch {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Seconds since boot: Linux's monotonic clock, which (like the original uptime) stops in suspend.
Seconds steadySeconds()
{
    return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
}

SteadyClock::time_point steadyPoint(Seconds s)
{
    return SteadyClock::time_point(std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(s)));
}

// A serial queue's worker, and extra pool threads, end after this long without work.
constexpr auto kWorkerIdleExit = std::chrono::seconds(10);
// Global queues share a pool that grows while every thread is busy (blocked jobs must not starve the
// rest), up to this many threads.
constexpr int kPoolMaximum = 64;
// How long the executor's end waits for workers still running a job before leaving them behind.
constexpr auto kShutdownGrace = std::chrono::seconds(5);

constexpr Seconds kReferenceDateUnix = 978307200.0;

struct RealBarrier {
    bool granted = false;
    std::condition_variable cv;
};

struct RealEntry {
    Seconds due = 0;
    std::uint64_t seq = 0;
    Job job;
    std::shared_ptr<RealBarrier> barrier;
    const QueueImpl* queue = nullptr;
};

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

// Shared by the executor and every worker thread, so a worker that outlives the executor's end
// (stuck in a job) still finds it.
class RealCore {
public:
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> seq{0};

    std::mutex mutex;
    std::condition_variable workersDone;
    int liveWorkers = 0;

    static void spawn(const std::shared_ptr<RealCore>& core, std::function<void()> body)
    {
        {
            std::lock_guard lock(core->mutex);
            ++core->liveWorkers;
        }
        std::thread([core, body = std::move(body)]() mutable {
            body();
            body = nullptr;
            std::lock_guard lock(core->mutex);
            --core->liveWorkers;
            core->workersDone.notify_all();
        }).detach();
    }
};

// Main queue

class RealMainQueue;

// Lives on the GUI thread: a posted event or its timer drains the main queue, and the event
// dispatcher's "about to block" runs the idle callbacks. Posted events and timers are delivered in
// nested event loops too, so main-queue work goes on while a modal dialog or menu is open.
class MainPump : public QObject {
public:
    explicit MainPump(RealMainQueue& queue);
    bool event(QEvent* e) override;

    RealMainQueue& queue;
    QTimer timer;
};

class RealMainQueue final : public QueueImpl {
public:
    explicit RealMainQueue(std::shared_ptr<RealCore> core)
        : QueueImpl(QStringLiteral("main"), QoS::userInteractive, QueueKind::main), core(std::move(core))
    {
        pump = std::make_unique<MainPump>(*this);
        if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread())) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, pump.get(),
                             [this] { aboutToBlock(); });
        }
    }

    void enqueue(Seconds delay, Job job) override
    {
        std::lock_guard lock(mutex);
        if (stopped)
            return;
        bool wake = false;
        if (delay <= 0) {
            ready.push_back(std::move(job));
            wake = true;
        } else {
            const Seconds due = steadySeconds() + delay;
            delayed.push(RealEntry{due, core->seq++, std::move(job), nullptr, this});
            wake = due < armedDue;
        }
        if (wake)
            postWakeLocked();
    }

    void syncOnto(const Closure& fn, Origin origin) override
    {
        struct Done {
            std::mutex mutex;
            std::condition_variable cv;
            bool done = false;
        };
        auto done = std::make_shared<Done>();
        ExecutionContext::Chain chain = ExecutionContext::chain();
        chain.push_back(this);
        enqueue(0, Job{[done, &fn, chain = std::move(chain)]() mutable {
                           {
                               ExecutionContext::Scope scope(std::move(chain));
                               fn();
                           }
                           std::lock_guard lock(done->mutex);
                           done->done = true;
                           done->cv.notify_all();
                       },
                       nullptr, origin});
        std::unique_lock lock(done->mutex);
        done->cv.wait(lock, [&] { return done->done; });
    }

    void addIdle(Closure fn)
    {
        std::lock_guard lock(mutex);
        if (stopped)
            return;
        idle.push_back(std::move(fn));
        postWakeLocked(); // the loop may be asleep already; let it come round to "about to block"
    }

    // GUI thread.
    void drain()
    {
        std::size_t count = 0;
        {
            std::lock_guard lock(mutex);
            wakePosted = false;
            const Seconds t = steadySeconds();
            while (!delayed.empty() && delayed.top().due <= t)
                ready.push_back(delayed.pop().job);
            count = ready.size();
            armedDue = delayed.empty() ? std::numeric_limits<Seconds>::infinity() : delayed.top().due;
        }
        armTimer();
        // Only what is queued now: work queued by these jobs gets its own turn of the event loop.
        for (std::size_t i = 0; i < count; ++i) {
            Job job;
            {
                std::lock_guard lock(mutex);
                if (ready.empty())
                    break;
                job = std::move(ready.front());
                ready.pop_front();
            }
            ExecutionContext::Scope scope(this);
            job.run();
        }
    }

    void stop()
    {
        std::deque<Job> droppedReady;
        std::vector<RealEntry> droppedDelayed;
        std::vector<Closure> droppedIdle;
        {
            std::lock_guard lock(mutex);
            stopped = true;
            droppedReady = std::move(ready);
            droppedDelayed = delayed.takeAll();
            droppedIdle = std::move(idle);
        }
        pump.reset();
    }

private:
    void postWakeLocked()
    {
        if (wakePosted || !pump)
            return;
        wakePosted = true;
        auto* wake = new QEvent(kWakeEvent);
#if defined(__SANITIZE_THREAD__)
        // Qt hands the event to main through its own futex-based locks, which ThreadSanitizer cannot
        // see; without this the pump's first read of the event looks like a race with its allocation.
        __tsan_release(wake);
#endif
        QCoreApplication::postEvent(pump.get(), wake);
    }

    void armTimer()
    {
        Seconds due = 0;
        {
            std::lock_guard lock(mutex);
            due = armedDue;
        }
        // Started again only for a new due time: a restart unregisters and registers the timer with
        // the event loop, which most drains (nothing delayed came due) do not need.
        if (due == timerDue && pump->timer.isActive())
            return;
        timerDue = due;
        if (!std::isfinite(due)) {
            pump->timer.stop();
            return;
        }
        const Seconds wait = std::max<Seconds>(0, due - steadySeconds());
        pump->timer.start(static_cast<int>(std::min<Seconds>(std::ceil(wait * 1000), 1e9)));
    }

    // Every loop, nested ones too, comes here before it waits. Work left ready here belongs to a
    // job that opened a modal loop (a dialog, a menu) in the middle of a drain: it runs in there,
    // woken now. Waking once here rather than before each job of a drain spares a posted event and
    // a turn of the loop per drain.
    void aboutToBlock()
    {
        {
            std::lock_guard lock(mutex);
            if (!ready.empty()) {
                postWakeLocked();
                return;
            }
        }
        runIdleCallbacks();
    }

    // Runs when the main loop is about to wait: only once main-queue work is done.
    void runIdleCallbacks()
    {
        std::vector<Closure> callbacks;
        {
            std::lock_guard lock(mutex);
            if (idle.empty() || !ready.empty() || wakePosted)
                return;
            callbacks = std::move(idle);
            idle.clear();
        }
        ExecutionContext::Scope scope(this);
        for (auto& fn : callbacks)
            fn();
    }

    friend class MainPump;

    std::shared_ptr<RealCore> core;
    std::mutex mutex;
    std::deque<Job> ready;
    TimedHeap<RealEntry> delayed;
    std::vector<Closure> idle;
    bool wakePosted = false;
    Seconds armedDue = std::numeric_limits<Seconds>::infinity();
    Seconds timerDue = std::numeric_limits<Seconds>::infinity(); // GUI thread: what the timer was started for
    bool stopped = false;
    std::unique_ptr<MainPump> pump;
};

MainPump::MainPump(RealMainQueue& queue) : queue(queue)
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, this, [this] { this->queue.drain(); });
}

bool MainPump::event(QEvent* e)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(e); // pairs with the release before the wake-up was posted
#endif
    if (e->type() == kWakeEvent) {
        queue.drain();
        return true;
    }
    return QObject::event(e);
}

// Serial queues

// One worker thread per queue while it has work (it ends after a while without any, so queues that
// live for the whole process cost no thread when quiet). A sync runs on the caller's thread once the
// worker reached it in FIFO order; the worker waits meanwhile.
class RealSerialQueue final : public QueueImpl, public std::enable_shared_from_this<RealSerialQueue> {
public:
    RealSerialQueue(std::shared_ptr<RealCore> core, const QString& label, QoS qos)
        : QueueImpl(label, qos, QueueKind::serial), core(std::move(core))
    {
    }

    void enqueue(Seconds delay, Job job) override
    {
        std::lock_guard lock(mutex);
        if (core->stopping)
            return;
        items.push(RealEntry{steadySeconds() + std::max<Seconds>(0, delay), core->seq++, std::move(job), nullptr, this});
        wakeLocked();
    }

    void syncOnto(const Closure& fn, Origin origin) override
    {
        {
            std::unique_lock lock(mutex);
            const bool due = !items.empty() && items.top().due <= steadySeconds();
            if (busy || due) {
                auto barrier = std::make_shared<RealBarrier>();
                items.push(RealEntry{steadySeconds(), core->seq++, Job{{}, nullptr, origin}, barrier, this});
                // While the queue is held its holder hands it on when done (a job's worker takes the
                // next entry itself, a sync caller grants the next waiting sync), so the worker is
                // woken only when nothing holds the queue.
                if (!busy) wakeLocked();
                barrier->cv.wait(lock, [&] { return barrier->granted; });
            } else {
                busy = true;
            }
        }
        struct Release {
            RealSerialQueue& q;
            ~Release()
            {
                std::lock_guard lock(q.mutex);
                // The next sync waiting its turn gets the queue straight from here: waking the
                // worker only for it to grant the turn costs two thread switches per sync.
                if (!q.items.empty() && q.items.top().barrier && q.items.top().due <= steadySeconds()) {
                    const RealEntry next = q.items.pop();
                    next.barrier->granted = true;
                    next.barrier->cv.notify_all();
                    return;
                }
                q.busy = false;
                if (!q.items.empty())
                    q.wakeLocked();
            }
        } release{*this};
        ExecutionContext::Push push(this);
        fn();
    }

    void stop()
    {
        std::vector<RealEntry> dropped;
        {
            std::lock_guard lock(mutex);
            dropped = items.takeAll();
            // Callers waiting in sync go ahead on their own thread: nothing else will run here.
            for (auto& entry : dropped) {
                if (entry.barrier) {
                    entry.barrier->granted = true;
                    entry.barrier->cv.notify_all();
                }
            }
            cv.notify_all();
        }
    }

private:
    void wakeLocked()
    {
        if (core->stopping)
            return;
        if (!workerAlive) {
            workerAlive = true;
            RealCore::spawn(core, [self = shared_from_this()] { self->workerLoop(); });
        } else {
            cv.notify_one();
        }
    }

    void workerLoop()
    {
        std::unique_lock lock(mutex);
        while (!core->stopping) {
            if (!busy && !items.empty() && items.top().due <= steadySeconds()) {
                RealEntry entry = items.pop();
                busy = true;
                if (entry.barrier) {
                    entry.barrier->granted = true;
                    entry.barrier->cv.notify_all();
                    continue;
                }
                lock.unlock();
                try {
                    ExecutionContext::Scope scope(this);
                    entry.job.run();
                } catch (...) {
                    reportEscapedException(label, entry.job.origin);
                }
                entry = RealEntry{};
                lock.lock();
                busy = false;
                continue;
            }
            if (busy) {
                cv.wait(lock);
            } else if (items.empty()) {
                if (!cv.wait_for(lock, kWorkerIdleExit, [&] { return core->stopping || !items.empty(); }))
                    break;
            } else {
                cv.wait_until(lock, steadyPoint(items.top().due));
            }
        }
        workerAlive = false;
    }

    std::shared_ptr<RealCore> core;
    std::mutex mutex;
    std::condition_variable cv;
    TimedHeap<RealEntry> items;
    bool busy = false; // a job runs, or a sync holds the queue
    bool workerAlive = false;
};

// Global queues

class RealGlobalPool : public std::enable_shared_from_this<RealGlobalPool> {
public:
    explicit RealGlobalPool(std::shared_ptr<RealCore> core) : core(std::move(core)) {}

    void enqueue(const QueueImpl* queue, Seconds delay, Job job)
    {
        std::lock_guard lock(mutex);
        if (core->stopping)
            return;
        items.push(RealEntry{steadySeconds() + std::max<Seconds>(0, delay), core->seq++, std::move(job), nullptr, queue});
        if (idle > 0) {
            cv.notify_one();
        } else if (threads < kPoolMaximum) {
            ++threads;
            RealCore::spawn(core, [self = shared_from_this()] { self->workerLoop(); });
        }
    }

    void stop()
    {
        std::vector<RealEntry> dropped;
        std::lock_guard lock(mutex);
        dropped = items.takeAll();
        cv.notify_all();
    }

private:
    void workerLoop()
    {
        std::unique_lock lock(mutex);
        while (!core->stopping) {
            if (!items.empty() && items.top().due <= steadySeconds()) {
                RealEntry entry = items.pop();
                lock.unlock();
                try {
                    ExecutionContext::Scope scope(entry.queue);
                    entry.job.run();
                } catch (...) {
                    reportEscapedException(entry.queue->label, entry.job.origin);
                }
                entry = RealEntry{};
                lock.lock();
                continue;
            }
            ++idle;
            bool timedOut = false;
            if (items.empty())
                timedOut = !cv.wait_for(lock, kWorkerIdleExit, [&] { return core->stopping || !items.empty(); });
            else
                cv.wait_until(lock, steadyPoint(items.top().due));
            --idle;
            if (timedOut)
                break;
        }
        --threads;
    }

    std::shared_ptr<RealCore> core;
    std::mutex mutex;
    std::condition_variable cv;
    TimedHeap<RealEntry> items;
    int threads = 0;
    int idle = 0;
};

class RealGlobalQueue final : public QueueImpl {
public:
    RealGlobalQueue(std::shared_ptr<RealGlobalPool> pool, QoS qos)
        : QueueImpl(QStringLiteral("global.") + qosName(qos), qos, QueueKind::global), pool(std::move(pool))
    {
    }
    void enqueue(Seconds delay, Job job) override { pool->enqueue(this, delay, std::move(job)); }
    void syncOnto(const Closure& fn, Origin) override { fn(); }

private:
    std::shared_ptr<RealGlobalPool> pool;
};

// The executor

class RealExecutorImpl final : public Executor {
public:
    RealExecutorImpl()
    {
        auto* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread()) {
            std::fprintf(stderr, "velmor dispatch: create the RealExecutor on the main thread after the "
                                 "QApplication (or QCoreApplication).\n");
            std::fflush(stderr);
            std::abort();
        }
        core = std::make_shared<RealCore>();
        mainImpl = std::make_shared<RealMainQueue>(core);
        pool = std::make_shared<RealGlobalPool>(core);
        for (QoS qos : {QoS::userInteractive, QoS::userInitiated, QoS::defaultQoS, QoS::utility, QoS::background})
            globals[static_cast<std::size_t>(qos)] = std::make_shared<RealGlobalQueue>(pool, qos);
        mainContext = std::make_unique<ExecutionContext::Scope>(mainImpl.get());
        Executor::install(this);
    }

    ~RealExecutorImpl() override
    {
        Executor::uninstall(this);
        core->stopping = true;
        std::vector<std::shared_ptr<RealSerialQueue>> serials;
        {
            std::lock_guard lock(registryMutex);
            for (auto& weak : registry) {
                if (auto q = weak.lock())
                    serials.push_back(std::move(q));
            }
        }
        for (auto& q : serials)
            q->stop();
        pool->stop();
        mainImpl->stop();
        {
            std::unique_lock lock(core->mutex);
            if (!core->workersDone.wait_for(lock, kShutdownGrace, [&] { return core->liveWorkers == 0; })) {
                std::fprintf(stderr, "velmor dispatch: %d worker thread(s) still busy at exit; left behind\n",
                             core->liveWorkers);
                mainContext.reset();
                return;
            }
        }
        // No worker runs any more: tasks still suspended can never go on.
        TaskContext::abandonAll(this);
        mainContext.reset();
    }

    Queue mainQueue() override { return Queue(mainImpl); }

    Queue makeQueue(const QString& label, QoS qos) override
    {
        auto q = std::make_shared<RealSerialQueue>(core, label, qos);
        std::lock_guard lock(registryMutex);
        std::erase_if(registry, [](const auto& weak) { return weak.expired(); });
        registry.push_back(q);
        return Queue(q);
    }

    Queue globalQueue(QoS qos) override { return Queue(globals[static_cast<std::size_t>(qos)]); }

    Seconds uptime() const override { return steadySeconds(); }

    Seconds now() const override
    {
        const auto unix = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        return unix - kReferenceDateUnix;
    }

    void sleep(Seconds d, Origin) override
    {
        if (d > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(d));
    }

    void consume(Seconds, Origin) override {}

    void onNextIdle(Closure fn) override { mainImpl->addIdle(std::move(fn)); }

    bool wait(std::mutex& mutex, std::condition_variable& cv, const std::function<bool()>& ready,
              std::optional<Seconds> timeout, const WaitInfo&) override
    {
        std::unique_lock lock(mutex);
        if (!timeout) {
            cv.wait(lock, ready);
            return true;
        }
        return cv.wait_for(lock, std::chrono::duration<double>(std::max<Seconds>(0, *timeout)), ready);
    }

    void notify(std::condition_variable& cv) override { cv.notify_all(); }

private:
    std::shared_ptr<RealCore> core;
    std::shared_ptr<RealMainQueue> mainImpl;
    std::shared_ptr<RealGlobalPool> pool;
    std::array<std::shared_ptr<RealGlobalQueue>, 5> globals;
    std::unique_ptr<ExecutionContext::Scope> mainContext;
    std::mutex registryMutex;
    std::vector<std::weak_ptr<RealSerialQueue>> registry;
};

RealExecutor::RealExecutor() : impl(std::make_unique<RealExecutorImpl>()) {}

RealExecutor::~RealExecutor() = default;

} // namespace velmor::dispatch
