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
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#if defined(__linux__)
#include <sys/timerfd.h>
#include <unistd.h>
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

// Pool threads end after this long without work (the one keeping the time for delayed work stays).
constexpr auto kWorkerIdleExit = std::chrono::seconds(10);
// The pool grows while every thread is busy (blocked jobs must not starve the rest); for global work
// up to this many threads.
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
//
// The timer wakes the loop at the due time itself: Qt's timers count whole milliseconds and its
// loop rounds its wait up again, so delayed work (a fade that starts 0.06 s after a panel shows,
// each frame of an animation) would run up to two milliseconds late. Where the system has a timer
// descriptor, the loop waits on that, to the microsecond; elsewhere on a precise Qt timer.
class MainPump : public QObject {
public:
    explicit MainPump(RealMainQueue& queue);
    ~MainPump() override;
    bool event(QEvent* e) override;

    // Wakes the loop at `due` (steady seconds; infinity: never); true while it is set.
    void arm(Seconds due);
    bool armed() const;

    RealMainQueue& queue;

private:
    void fired();

    QTimer timer;
    int timerDescriptor = -1;
    std::unique_ptr<QSocketNotifier> timerNotifier;
    bool descriptorArmed = false;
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
            if (due < armedDue) {
                armedDue = due;
                // Work on main (a repeating timer's next tick, set as the tick runs) is seen as the
                // loop comes round to wait, which sets the timer for it: no wake-up of the loop, nor
                // a turn of it, for that.
                wake = QThread::currentThread() != guiThread;
            }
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
        // Set again only for a new due time: most drains (nothing delayed came due) and most waits
        // of the loop do not need it.
        if (due == timerDue && (pump->armed() || !std::isfinite(due)))
            return;
        timerDue = due;
        pump->arm(due);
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
        armTimer();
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
    QThread* const guiThread = QCoreApplication::instance()->thread();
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
#if defined(__linux__)
    // The steady clock is the monotonic one here: due times are set on it as they are.
    static_assert(std::is_same_v<SteadyClock, std::chrono::steady_clock>);
    timerDescriptor = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerDescriptor >= 0) {
        timerNotifier = std::make_unique<QSocketNotifier>(timerDescriptor, QSocketNotifier::Read);
        QObject::connect(timerNotifier.get(), &QSocketNotifier::activated, this, [this] { fired(); });
    }
#endif
}

MainPump::~MainPump()
{
    timerNotifier.reset();
#if defined(__linux__)
    if (timerDescriptor >= 0)
        ::close(timerDescriptor);
#endif
}

void MainPump::arm(Seconds due)
{
#if defined(__linux__)
    if (timerDescriptor >= 0) {
        itimerspec when{};
        descriptorArmed = std::isfinite(due);
        if (descriptorArmed) {
            const auto point = std::chrono::duration_cast<std::chrono::nanoseconds>(steadyPoint(due).time_since_epoch());
            when.it_value.tv_sec = static_cast<time_t>(point.count() / 1000000000);
            when.it_value.tv_nsec = static_cast<long>(point.count() % 1000000000);
            // All zeros would disarm it: a due time at the clock's very start is long past anyway.
            if (when.it_value.tv_sec <= 0 && when.it_value.tv_nsec <= 0)
                when.it_value.tv_nsec = 1;
        }
        timerfd_settime(timerDescriptor, TFD_TIMER_ABSTIME, &when, nullptr);
        return;
    }
#endif
    if (!std::isfinite(due)) {
        timer.stop();
        return;
    }
    const Seconds wait = std::max<Seconds>(0, due - steadySeconds());
    timer.start(static_cast<int>(std::min<Seconds>(std::ceil(wait * 1000), 1e9)));
}

bool MainPump::armed() const { return timerDescriptor >= 0 ? descriptorArmed : timer.isActive(); }

void MainPump::fired()
{
#if defined(__linux__)
    uint64_t expirations = 0;
    // Read to clear it; none to read is a wake that an earlier drain's setting already covered.
    [[maybe_unused]] const ssize_t read = ::read(timerDescriptor, &expirations, sizeof expirations);
#endif
    descriptorArmed = false;
    queue.drain();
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

// The shared pool

class RealSerialQueue;

// Work the pool hands to its threads: a global queue's job, or the turn of a serial queue (whose
// jobs stay in its own queue; the turn runs those that are due, one after another). A turn with a
// due time is a look at the queue asked for when its next job comes due; 0 is a turn asked for work
// due now.
struct PoolEntry {
    Seconds due = 0;
    std::uint64_t seq = 0;
    Job job;
    const QueueImpl* queue = nullptr;
    std::shared_ptr<RealSerialQueue> turn;
};

// The threads behind the global queues and every serial queue. A thread that finds nothing to do
// waits on its own condition variable, and work goes to the thread that went idle last (its cache
// is warm; the others reach their idle end sooner). The pool grows while every thread is busy, so a
// blocked job never keeps the rest waiting. One idle thread keeps the time: it waits until the
// earliest delayed entry is due and then runs it itself.
//
// Work added while a few threads are already on their way to the line wakes no other: the first
// thread to take an entry with more left behind it wakes the next. A burst of short jobs (a refresh
// of every app) is then run by the few threads it needs, one after another, instead of waking a
// thread per job that mostly finds the line empty and fights the others for its lock; a job that
// blocks still has the next entry handed on the moment it is taken.
class RealPool : public std::enable_shared_from_this<RealPool> {
public:
    explicit RealPool(std::shared_ptr<RealCore> core) : core(std::move(core)) {}

    void enqueue(const QueueImpl* queue, Seconds delay, Job job)
    {
        std::lock_guard lock(mutex);
        if (core->stopping)
            return;
        if (delay > 0)
            addTimedLocked(PoolEntry{steadySeconds() + delay, core->seq++, std::move(job), queue, nullptr});
        else
            addReadyLocked(PoolEntry{0, 0, std::move(job), queue, nullptr});
    }

    // The serial queue has work due: a thread runs its turn.
    void schedule(std::shared_ptr<RealSerialQueue> queue)
    {
        std::lock_guard lock(mutex);
        if (core->stopping)
            return;
        addReadyLocked(PoolEntry{0, 0, {}, nullptr, std::move(queue)});
    }

    // The serial queue's next job is due at `due`: a thread looks at the queue then.
    void scheduleAt(Seconds due, std::shared_ptr<RealSerialQueue> queue)
    {
        std::lock_guard lock(mutex);
        if (core->stopping)
            return;
        addTimedLocked(PoolEntry{due, core->seq++, {}, nullptr, std::move(queue)});
    }

    void stop()
    {
        std::deque<PoolEntry> droppedReady;
        std::vector<PoolEntry> droppedTimed;
        std::lock_guard lock(mutex);
        droppedReady = std::move(ready);
        droppedTimed = timed.takeAll();
        for (Worker* worker : idle)
            worker->cv.notify_one();
    }

private:
    struct Worker {
        std::condition_variable cv;
        bool woken = false;  // handed work (or the clock) by another thread, and out of `idle`
        bool coming = false; // woken (or started) for the ready line and not yet there
    };

    // Threads woken for the ready line at once, at most, by those adding to it.
    static constexpr int kWakesInFlight = 2;

    void addReadyLocked(PoolEntry entry)
    {
        const bool serial = entry.turn != nullptr;
        ready.push_back(std::move(entry));
        if (comingForReady < kWakesInFlight)
            wakeForReadyLocked(serial);
    }

    // One more thread for the ready line: an idle one, else a new one.
    void wakeForReadyLocked(bool serial)
    {
        // The thread keeping the time stays on it while others can be had: a delayed job (a serial
        // queue's included) then starts when due even while every other thread is busy.
        for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
            if (*it != timekeeper) {
                wakeLocked(*it, true);
                return;
            }
        }
        if (timekeeper && (timed.empty() || !mayGrowLocked(serial))) {
            wakeLocked(timekeeper, true);
            return;
        }
        if (mayGrowLocked(serial))
            spawnLocked();
    }

    void addTimedLocked(PoolEntry entry)
    {
        const bool earliest = timed.empty() || entry.due < timed.top().due;
        const bool serial = entry.turn != nullptr;
        timed.push(std::move(entry));
        if (timekeeper) {
            if (earliest)
                wakeLocked(timekeeper); // to wait for the earlier time
        } else if (!idle.empty()) {
            wakeLocked(idle.back()); // comes round idle again as the timekeeper
        } else if (mayGrowLocked(serial)) {
            spawnLocked();
        }
    }

    // Global work stops growing the pool at its maximum; a serial queue's turn always gets a
    // thread, as it would have one of its own.
    bool mayGrowLocked(bool serial) const { return serial || threads < kPoolMaximum; }

    void wakeLocked(Worker* worker, bool forReady = false)
    {
        std::erase(idle, worker);
        if (timekeeper == worker)
            timekeeper = nullptr;
        worker->woken = true;
        if (forReady && !worker->coming) {
            worker->coming = true;
            ++comingForReady;
        }
        worker->cv.notify_one();
    }

    // A new thread comes to the ready line first.
    void spawnLocked()
    {
        ++threads;
        ++comingForReady;
        RealCore::spawn(core, [self = shared_from_this()] { self->workerLoop(); });
    }

    // The worker has reached the line: it no longer counts as coming.
    void arrivedLocked(Worker& worker)
    {
        if (!worker.coming)
            return;
        worker.coming = false;
        --comingForReady;
    }

    void promoteDueLocked()
    {
        if (timed.empty())
            return;
        const Seconds t = steadySeconds();
        while (!timed.empty() && timed.top().due <= t)
            ready.push_back(timed.pop());
    }

    void workerLoop();
    void run(PoolEntry& work);

    std::shared_ptr<RealCore> core;
    std::mutex mutex;
    std::deque<PoolEntry> ready;
    TimedHeap<PoolEntry> timed;
    std::vector<Worker*> idle; // in the order they went idle
    Worker* timekeeper = nullptr;
    int threads = 0;
    int comingForReady = 0; // workers with `coming` set
};

// Serial queues

// A FIFO of jobs (by due time, then submission) that hands the pool at most one turn at a time; a
// turn runs the queue's due jobs one after another on one pool thread. A sync runs on the caller's
// thread once the queue reached it in FIFO order, holding the queue meanwhile.
class RealSerialQueue final : public QueueImpl, public std::enable_shared_from_this<RealSerialQueue> {
public:
    RealSerialQueue(std::shared_ptr<RealCore> core, std::shared_ptr<RealPool> pool, const QString& label, QoS qos)
        : QueueImpl(label, qos, QueueKind::serial), core(std::move(core)), pool(std::move(pool))
    {
    }

    void enqueue(Seconds delay, Job job) override
    {
        std::lock_guard lock(mutex);
        if (core->stopping)
            return;
        const Seconds t = steadySeconds();
        items.push(RealEntry{t + std::max<Seconds>(0, delay), core->seq++, std::move(job), nullptr, this});
        askForTurnLocked(t);
    }

    void syncOnto(const Closure& fn, Origin origin) override
    {
        {
            std::unique_lock lock(mutex);
            if (core->stopping) {
                // Nothing runs here any more: the caller goes ahead on its own thread.
                lock.unlock();
                ExecutionContext::Push push(this);
                fn();
                return;
            }
            const Seconds t = steadySeconds();
            const bool due = !items.empty() && items.top().due <= t;
            if (busy || turnAsked || due) {
                auto barrier = std::make_shared<RealBarrier>();
                items.push(RealEntry{t, core->seq++, Job{{}, nullptr, origin}, barrier, this});
                // While the queue is held its holder hands it on when done (a turn goes on to the
                // next entry itself, a sync caller grants the next waiting sync), so a turn is asked
                // for only when nothing holds the queue.
                askForTurnLocked(t);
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
                const Seconds t = steadySeconds();
                // The next sync waiting its turn gets the queue straight from here: a turn on the
                // pool only to grant it would cost two thread switches.
                if (!q.items.empty() && q.items.top().barrier && q.items.top().due <= t) {
                    const RealEntry next = q.items.pop();
                    next.barrier->granted = true;
                    next.barrier->cv.notify_all();
                    return;
                }
                q.busy = false;
                q.askForTurnLocked(t);
            }
        } release{*this};
        ExecutionContext::Push push(this);
        fn();
    }

    // On a pool thread: the turn asked for (woken false), or a look at the queue when its next job
    // came due (woken true, `due` the time that was asked for).
    void runTurn(bool woken, Seconds due)
    {
        std::unique_lock lock(mutex);
        if (woken) {
            if (due == wakeAt)
                wakeAt = std::numeric_limits<Seconds>::infinity();
            if (busy || turnAsked)
                return; // whoever holds the queue, or the turn on its way, sees to it
        }
        turnAsked = false;
        for (int ran = 0; !core->stopping && !busy && ran < kTurnJobs; ++ran) {
            if (items.empty() || items.top().due > steadySeconds())
                break;
            RealEntry entry = items.pop();
            busy = true;
            if (entry.barrier) {
                // The sync's caller holds the queue now and hands it on when it is done.
                entry.barrier->granted = true;
                entry.barrier->cv.notify_all();
                return;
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
        }
        // More due work goes to the back of the pool's line: other queues get their turns between.
        askForTurnLocked(steadySeconds());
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
        }
    }

private:
    // A turn runs at most this many jobs before the queue goes to the back of the pool's line.
    static constexpr int kTurnJobs = 16;

    // Mutex held. When nothing runs or holds the queue and no turn is asked for yet: a turn for work
    // that is due, or a look at the queue when the next job is due.
    void askForTurnLocked(Seconds t)
    {
        if (busy || turnAsked || items.empty() || core->stopping)
            return;
        const Seconds due = items.top().due;
        if (due <= t) {
            turnAsked = true;
            pool->schedule(shared_from_this());
        } else if (due < wakeAt) {
            wakeAt = due;
            pool->scheduleAt(due, shared_from_this());
        }
    }

    std::shared_ptr<RealCore> core;
    std::shared_ptr<RealPool> pool;
    std::mutex mutex;
    // Chunks of 16: a window's queue holds a few jobs at a time, and 256 slots would keep 24 kB each.
    TimedHeap<RealEntry, 4> items;
    bool busy = false;      // a job runs, or a sync holds the queue
    bool turnAsked = false; // a turn waits in the pool's line
    Seconds wakeAt = std::numeric_limits<Seconds>::infinity(); // the earliest look asked of the pool
};

void RealPool::workerLoop()
{
    Worker self;
    self.coming = true; // counted when it was spawned
    std::unique_lock lock(mutex);
    while (!core->stopping) {
        arrivedLocked(self);
        promoteDueLocked();
        if (!ready.empty()) {
            PoolEntry work = std::move(ready.front());
            ready.pop_front();
            // More behind it and nobody coming for it: one more thread, woken by us rather than by
            // whoever added it.
            if (!ready.empty() && comingForReady == 0)
                wakeForReadyLocked(ready.front().turn != nullptr);
            lock.unlock();
            run(work);
            work = PoolEntry{};
            lock.lock();
            continue;
        }
        self.woken = false;
        idle.push_back(&self);
        if (!timekeeper && !timed.empty())
            timekeeper = &self;
        bool ended = false;
        if (timekeeper == &self)
            self.cv.wait_until(lock, steadyPoint(timed.top().due), [&] { return self.woken || core->stopping; });
        else
            ended = !self.cv.wait_for(lock, kWorkerIdleExit, [&] { return self.woken || core->stopping; });
        if (!self.woken) {
            std::erase(idle, &self);
            if (timekeeper == &self)
                timekeeper = nullptr;
        }
        if (ended)
            break;
    }
    arrivedLocked(self);
    std::erase(idle, &self);
    if (timekeeper == &self)
        timekeeper = nullptr;
    --threads;
}

void RealPool::run(PoolEntry& work)
{
    if (work.turn) {
        work.turn->runTurn(work.due > 0, work.due);
        return;
    }
    try {
        ExecutionContext::Scope scope(work.queue);
        work.job.run();
    } catch (...) {
        reportEscapedException(work.queue->label, work.job.origin);
    }
}

// Global queues

class RealGlobalQueue final : public QueueImpl {
public:
    RealGlobalQueue(std::shared_ptr<RealPool> pool, QoS qos)
        : QueueImpl(QStringLiteral("global.") + qosName(qos), qos, QueueKind::global), pool(std::move(pool))
    {
    }
    void enqueue(Seconds delay, Job job) override { pool->enqueue(this, delay, std::move(job)); }
    void syncOnto(const Closure& fn, Origin) override { fn(); }

private:
    std::shared_ptr<RealPool> pool;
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
        pool = std::make_shared<RealPool>(core);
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
        auto q = std::make_shared<RealSerialQueue>(core, pool, label, qos);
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
    std::shared_ptr<RealPool> pool;
    std::array<std::shared_ptr<RealGlobalQueue>, 5> globals;
    std::unique_ptr<ExecutionContext::Scope> mainContext;
    std::mutex registryMutex;
    std::vector<std::weak_ptr<RealSerialQueue>> registry;
};

RealExecutor::RealExecutor() : impl(std::make_unique<RealExecutorImpl>()) {}

RealExecutor::~RealExecutor() = default;

} // namespace velmor::dispatch
