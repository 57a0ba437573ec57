/*
 * Runs jobs in virtual time on real threads, letting one logical thread go at a time: the holder
 * of the baton. Posting stores an entry with a due time and a sequence number; pickNext takes the
 * smallest key among due entries and threads ready to wake. A thread that blocks or ends its job
 * passes the baton on, and mainLoop moves the clock to the next event once nothing can run now.
 * One mutex guards this state, and jobs run with it released. start comes before other use,
 * shutdown last, both on the test's thread.
 */
#include "platform/dispatch/VirtualScheduler.h"

#include "platform/dispatch/ExternalSources.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace velmor::dispatch {

namespace {

// Both are per OS thread. The scheduler is kept beside the logical thread so that currentThread
// can tell its own threads from those of another environment.
thread_local LogicalThread* tThread = nullptr;
thread_local VirtualScheduler* tScheduler = nullptr;

// Virtual time counts whole nanoseconds, so 0.279 s + 0.001 s lands exactly on a task due at 0.28 s.
Nanos toNanos(Seconds s)
{
    constexpr Seconds kLongest = 1e8; // about three years; longer waits are as good as forever
    // Written this way round so that NaN also gives 0, as do zero and negative times.
    if (!(s > 0))
        return 0;
    // The cap keeps the product in range: 1e8 s becomes 1e17 ns, well within the 64-bit result of
    // llround.
    return std::llround(std::min(s, kLongest) * 1e9);
}

} // namespace

// VirtualQueue

VirtualQueue::VirtualQueue(std::weak_ptr<VirtualScheduler> scheduler, const QString& label, QoS qos, QueueKind kind)
    : QueueImpl(label, qos, kind), scheduler(std::move(scheduler))
{
}

// The queue holds its scheduler weakly, so a queue handle may outlive the environment; a job
// posted then is reported and destroyed unrun.
void VirtualQueue::enqueue(Seconds delay, Job job)
{
    if (auto s = scheduler.lock()) {
        s->enqueue(this, delay, std::move(job));
        return;
    }
    std::fprintf(stderr, "velmor dispatch: work posted to \"%s\" at %s after its virtual-time environment ended; dropped\n",
                 qPrintable(label), qPrintable(describeOrigin(job.origin)));
}

void VirtualQueue::syncOnto(const Closure& fn, Origin origin)
{
    if (auto s = scheduler.lock()) {
        s->syncOnto(this, fn, origin);
        return;
    }
    std::fprintf(stderr, "velmor dispatch: sync onto \"%s\" at %s after its virtual-time environment ended; run inline\n",
                 qPrintable(label), qPrintable(describeOrigin(origin)));
    // Unlike a posted job, fn still runs, because the caller counts on its effects once syncOnto
    // returns.
    fn();
}

// Life cycle

VirtualScheduler::VirtualScheduler(Seconds startUptime, Seconds startNow)
    : startClock(toNanos(startUptime)), startUptime(startUptime), startNow(startNow)
{
    clock.store(startClock);
}

VirtualScheduler::~VirtualScheduler() = default;

// Kept apart from the constructor because weak_from_this yields an empty pointer until a
// shared_ptr owns the scheduler, and the queues made here need a working one.
void VirtualScheduler::start()
{
    mainThread.kind = LogicalThread::Kind::main;
    mainThread.name = QStringLiteral("main");
    mainThread.state = LogicalThread::State::running;
    mainImpl = std::make_shared<VirtualQueue>(weak_from_this(), QStringLiteral("main"), QoS::userInteractive,
                                              QueueKind::main);
    for (QoS qos : {QoS::userInteractive, QoS::userInitiated, QoS::defaultQoS, QoS::utility, QoS::background}) {
        globals[static_cast<std::size_t>(qos)] = std::make_shared<VirtualQueue>(
            weak_from_this(), QStringLiteral("global.") + qosName(qos), qos, QueueKind::global);
    }
    // The calling thread becomes the main logical thread. What it was before is kept for shutdown
    // to put back, so environments can nest.
    savedThread = std::exchange(tThread, &mainThread);
    savedScheduler = std::exchange(tScheduler, this);
    mainContext = std::make_unique<ExecutionContext::Scope>(mainImpl.get());
    baton = &mainThread;
}

void VirtualScheduler::shutdown()
{
    requireMain("~VirtualTimeEnvironment");
    Lock lock(mutex);
    shuttingDown = true;

    // 1. Unwind every job still blocked, one at a time and in the order they blocked: the blocking
    //    call throws, the job's stack unwinds on its own thread while it holds the baton.
    while (!blocked.empty()) {
        // The map is keyed by block sequence, so the first entry has been blocked longest. Each
        // unwinding thread removes its own entry in block, and none can be added while
        // shuttingDown is set, so the loop ends.
        LogicalThread* t = blocked.begin()->second;
        if (t == &mainThread) {
            blocked.erase(blocked.begin());
            continue;
        }
        passBaton(t);
        mainThread.cv.wait(lock, [&] { return baton == &mainThread; });
    }

    // 2. Idle workers end on their own once woken.
    std::vector<LogicalThread*> workers;
    for (auto& t : serialThreads)
        workers.push_back(t.get());
    for (auto& t : poolThreads)
        workers.push_back(t.get());
    for (LogicalThread* t : workers)
        t->cv.notify_all();
    // The workers need the mutex to leave their wait, so joining with it held would hang.
    lock.unlock();
    for (LogicalThread* t : workers) {
        if (t->os.joinable())
            t->os.join();
    }

    // 3. Drop pending work outside the mutex: a closure's captures may call back into dispatch as
    //    they are destroyed (posting is ignored from now on).
    lock.lock();
    std::vector<VirtualEntry> dropped = mainImpl->heap.takeAll();
    for (auto& q : serialQueues) {
        auto more = q->heap.takeAll();
        std::move(more.begin(), more.end(), std::back_inserter(dropped));
    }
    {
        auto more = globalHeap.takeAll();
        std::move(more.begin(), more.end(), std::back_inserter(dropped));
        more = std::exchange(graveyard, {});
        std::move(more.begin(), more.end(), std::back_inserter(dropped));
    }
    std::vector<Closure> droppedIdle = std::exchange(idleCallbacks, {});
    lock.unlock();
    dropped.clear();
    droppedIdle.clear();

    lock.lock();
    ended = true;
    // Queue handles held elsewhere can keep these objects alive after the list is cleared, so
    // their pointers to logical threads are reset.
    for (auto& q : serialQueues) {
        q->thread = nullptr;
        q->runningOn = nullptr;
        q->heldBy = nullptr;
    }
    serialQueues.clear();
    lock.unlock();

    mainContext.reset();
    tThread = savedThread;
    tScheduler = savedScheduler;
}

LogicalThread* VirtualScheduler::currentThread() const
{
    // Null means the caller is a thread this scheduler does not run; the blocking calls then fall
    // back to real time or run inline.
    return tScheduler == this ? tThread : nullptr;
}

void VirtualScheduler::requireMain(const char* call) const
{
    if (currentThread() != &mainThread) {
        std::fprintf(stderr,
                     "velmor dispatch: %s must be called on the thread that created the "
                     "VirtualTimeEnvironment (the test's thread), not from a worker job\n",
                     call);
        std::fflush(stderr);
        std::abort();
    }
}

// Executor

Queue VirtualScheduler::mainQueue()
{
    return Queue(mainImpl);
}

Queue VirtualScheduler::makeQueue(const QString& label, QoS qos)
{
    auto q = std::make_shared<VirtualQueue>(weak_from_this(), label, qos, QueueKind::serial);
    Lock lock(mutex);
    // A queue made during shutdown is still returned but not listed; posts to it are dropped by
    // enqueue.
    if (!shuttingDown)
        serialQueues.push_back(q);
    return Queue(q);
}

Queue VirtualScheduler::globalQueue(QoS qos)
{
    return Queue(globals[static_cast<std::size_t>(qos)]);
}

Seconds VirtualScheduler::uptime() const
{
    return static_cast<Seconds>(clockNow()) / 1e9;
}

Seconds VirtualScheduler::now() const
{
    // Wall time moves by the same amount as the clock: with startNow 1000, startUptime 50 and the
    // clock at 52.5 s, this gives 1002.5.
    return startNow + static_cast<Seconds>(clockNow() - startClock) / 1e9;
}

void VirtualScheduler::timedBlock(Seconds d, const char* what, Origin origin, bool realSleepOffThread)
{
    LogicalThread* self = currentThread();
    if (!self) {
        // A thread the environment does not run (a test's own std::thread): real time is all it has.
        if (realSleepOffThread && d > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(d));
        return;
    }
    if (!(d > 0))
        return;
    WaitSpec spec;
    spec.what = QStringLiteral("%1 %2 s (%3)").arg(QString::fromUtf8(what)).arg(d).arg(describeOrigin(origin));
    Lock lock(mutex);
    // No ready condition is set, so just the clock reaching the deadline wakes the thread, or the
    // environment's end.
    spec.deadline = clockNow() + toNanos(d);
    block(lock, self, spec);
}

void VirtualScheduler::onNextIdle(Closure fn)
{
    Lock lock(mutex);
    if (shuttingDown)
        return;
    idleCallbacks.push_back(std::move(fn));
}

bool VirtualScheduler::wait(std::mutex& m, std::condition_variable& cv, const std::function<bool()>& ready,
                            std::optional<Seconds> timeout, const WaitInfo& info)
{
    LogicalThread* self = currentThread();
    if (!self) {
        std::unique_lock lock(m);
        if (!timeout) {
            cv.wait(lock, ready);
            return true;
        }
        return cv.wait_for(lock, std::chrono::duration<double>(std::max<Seconds>(0, *timeout)), ready);
    }
    {
        // A condition that already holds returns without giving up the baton, so no other job runs
        // in between. m is released again before the scheduler's mutex is taken.
        std::lock_guard lock(m);
        if (ready())
            return true;
    }
    // A zero or negative time-out is a plain poll: the answer is given without letting other jobs
    // run.
    if (timeout && !(*timeout > 0))
        return false;
    WaitSpec spec;
    // refreshWakes calls this with the scheduler's mutex held, so the lock order is that mutex
    // first, then m. For the same reason notify must not be called while holding m. The references
    // stay valid because the spec lives on this stack until block returns.
    spec.ready = [&m, &ready] {
        std::lock_guard lock(m);
        return ready();
    };
    spec.what = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(info.what), describeOrigin(info.origin));
    Lock lock(mutex);
    if (timeout)
        spec.deadline = clockNow() + toNanos(*timeout);
    return block(lock, self, spec);
}

void VirtualScheduler::notify(std::condition_variable& cv)
{
    cv.notify_all(); // threads outside the environment wait for real
    Lock lock(mutex);
    // Checking here, not just at the next pick, gives the woken thread its sequence number at the
    // time of the notify, ahead of jobs posted later at the same instant.
    if (!shuttingDown)
        refreshWakes();
}

// Queues

void VirtualScheduler::enqueue(VirtualQueue* queue, Seconds delay, Job job)
{
    Lock lock(mutex);
    if (shuttingDown)
        return; // the job is destroyed after the mutex is released
    // The sequence number breaks ties: two jobs posted without delay at 1 s as numbers 7 and 8 run
    // in that order. Nothing is woken here; the entry is seen when the baton holder next blocks or
    // ends its job.
    VirtualEntry entry{clockNow() + toNanos(delay), ++seq, std::move(job), nullptr, queue};
    // Global queues share one heap, so their jobs are ordered by time and number, not by QoS.
    if (queue->kind == QueueKind::global)
        globalHeap.push(std::move(entry));
    else
        queue->heap.push(std::move(entry));
}

void VirtualScheduler::syncOnto(VirtualQueue* queue, const Closure& fn, Origin origin)
{
    LogicalThread* self = currentThread();
    if (queue->kind == QueueKind::main) {
        syncOntoMain(self, fn, origin);
        return;
    }
    {
        Lock lock(mutex);
        if (shuttingDown || !self) {
            lock.unlock();
            if (!self) {
                std::fprintf(stderr, "velmor dispatch: sync onto \"%s\" at %s from a thread outside the "
                                     "virtual-time environment runs inline\n",
                             qPrintable(queue->label), qPrintable(describeOrigin(origin)));
            }
            ExecutionContext::Push push(queue);
            fn();
            return;
        }
        purgeTop(queue->heap);
        // Work due later does not stand in the way: at 2 s, an entry due at 3 s leaves the queue
        // free, one due at 2 s does not. A job running on the queue makes it busy even when that
        // job is the caller, so a sync onto one's own queue is not granted.
        const bool free = !queue->runningOn && !queue->heldBy &&
                          (queue->heap.empty() || queue->heap.top().due > clockNow());
        if (free) {
            // fn will run on the caller's thread. While heldBy is set, pickNext passes this queue
            // over, which keeps it serial.
            queue->heldBy = self;
        } else {
            auto barrier = std::make_shared<VirtualBarrier>();
            barrier->requester = self;
            // The barrier takes a normal place in the queue, behind jobs already due. The wait has
            // neither condition nor deadline: pickNext wakes the requester when the barrier
            // reaches the top.
            queue->heap.push(VirtualEntry{clockNow(), ++seq, Job{{}, nullptr, origin}, barrier, queue});
            WaitSpec spec;
            spec.what = QStringLiteral("sync onto \"%1\" (%2)").arg(queue->label, describeOrigin(origin));
            try {
                block(lock, self, spec);
            } catch (...) {
                // When the wait is unwound after the grant, the queue already belongs to this
                // thread and must be given back; otherwise the barrier is still queued and is
                // marked as having no one waiting.
                if (barrier->granted)
                    queue->heldBy = nullptr;
                else
                    barrier->abandoned = true;
                throw;
            }
            if (!barrier->granted) { // only while the environment ends
                barrier->abandoned = true;
                lock.unlock();
                ExecutionContext::Push push(queue);
                fn();
                return;
            }
        }
    }
    // Gives the queue back even when fn throws. It is declared before the Push, so the execution
    // context is popped first and the queue is freed last.
    struct Release {
        VirtualScheduler& scheduler;
        VirtualQueue* queue;
        ~Release()
        {
            std::lock_guard lock(scheduler.mutex);
            queue->heldBy = nullptr;
        }
    } release{*this, queue};
    ExecutionContext::Push push(queue);
    fn();
}

void VirtualScheduler::syncOntoMain(LogicalThread* self, const Closure& fn, Origin origin)
{
    if (!self || self == &mainThread) {
        if (!self) {
            std::fprintf(stderr, "velmor dispatch: sync onto main at %s from a thread outside the virtual-time "
                                 "environment runs inline\n",
                         qPrintable(describeOrigin(origin)));
        }
        ExecutionContext::Push push(mainImpl.get());
        fn();
        return;
    }
    // Shared, because the job may still be queued when the wait is unwound at shutdown. fn itself
    // is held by reference, which relies on the caller waiting here until the job is done.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The job sees the caller's chain of queues with main added, so checks inside fn treat it as
    // running on the caller's queues as well as on main.
    ExecutionContext::Chain chain = ExecutionContext::chain();
    chain.push_back(mainImpl.get());
    enqueue(mainImpl.get(), 0,
            Job{[done, &fn, chain = std::move(chain)]() mutable {
                    {
                        ExecutionContext::Scope scope(std::move(chain));
                        fn();
                    }
                    done->store(true);
                },
                nullptr, origin});
    WaitSpec spec;
    // No notify is needed for this flag: pickNext evaluates the condition each time it chooses.
    spec.ready = [done] { return done->load(); };
    spec.what = QStringLiteral("sync onto main (%1)").arg(describeOrigin(origin));
    Lock lock(mutex);
    block(lock, self, spec);
}

// Environment

void VirtualScheduler::fastForwardBy(Seconds d)
{
    requireMain("fastForwardBy");
    Lock lock(mutex);
    // The end is fixed before anything runs: from 2 s, going forward 3 s runs work up to 5 s,
    // including jobs posted on the way that fall due by then.
    const Nanos until = clockNow() + toNanos(d);
    mainLoop(lock, false, until);
    flushGraveyard(lock);
}

void VirtualScheduler::advanceClock(Seconds d)
{
    requireMain("advanceClock");
    Lock lock(mutex);
    // Only the clock moves. Work that becomes overdue stays queued until a loop runs, and is then
    // still taken in due order.
    setClock(clockNow() + toNanos(d));
}

void VirtualScheduler::runUntilIdle()
{
    requireMain("runUntilIdle");
    Lock lock(mutex);
    // Without an end time the loop does not move the clock, so jobs due later stay pending.
    mainLoop(lock, false, std::nullopt);
    flushGraveyard(lock);
}

void VirtualScheduler::setDeadlockHandler(std::function<void(const QString&)> handler)
{
    Lock lock(mutex);
    deadlockHandler = std::move(handler);
}

// Scheduling

void VirtualScheduler::refreshWakes()
{
    const Nanos t = clockNow();
    for (auto& [blockSeq, thread] : blocked) {
        // A key once given stays, so a thread keeps its place and its reason for waking even if
        // the condition turns false again.
        if (thread->readyKey)
            continue;
        WaitSpec& spec = *thread->wait;
        // The condition is tried before the deadline, so when both hold at once the wait reports
        // success and not a time-out.
        if (spec.ready && spec.ready()) {
            thread->readyKey = VirtualKey{t, ++seq};
            thread->readyByCondition = true;
        } else if (spec.deadline && *spec.deadline <= t) {
            // A time-out is ordered as if queued when the wait began: blocked as number 4 until 5
            // s, the thread goes before a job numbered 9 due at 5 s. A condition wake gets a fresh
            // number instead and goes behind work already due.
            thread->readyKey = VirtualKey{*spec.deadline, blockSeq};
            thread->readyByCondition = false;
        }
    }
}

// Dead entries are moved aside and not destroyed here, because the mutex is held and their
// captures may call back into the scheduler. flushGraveyard destroys them later.
void VirtualScheduler::purgeTop(TimedHeap<VirtualEntry>& heap)
{
    while (!heap.empty() && heap.top().isDead())
        graveyard.push_back(heap.pop());
}

// Chooses who runs next at the present time, or null when nothing can. Due time decides first,
// then the number: among a wake at {2 s, 9}, a serial job at {2 s, 4} and a global job at {1 s,
// 12}, the global job goes first, then the serial one, then the wake. A chosen job is placed in
// its thread's start; the caller then passes the baton.
LogicalThread* VirtualScheduler::pickNext()
{
    enum class Choice { none, wake, mainItem, serialItem, globalItem };
    for (;;) {
        refreshWakes();
        const Nanos t = clockNow();
        Choice choice = Choice::none;
        VirtualKey best;
        LogicalThread* woken = nullptr;
        VirtualQueue* queue = nullptr;
        auto better = [&](const VirtualKey& key) { return choice == Choice::none || key < best; };

        for (auto& [blockSeq, thread] : blocked) {
            if (thread->readyKey && better(*thread->readyKey)) {
                best = *thread->readyKey;
                choice = Choice::wake;
                woken = thread;
            }
        }
        // A job already placed in start has not begun yet, so taking another would overwrite it.
        if (mainAvailable() && !mainThread.start) {
            purgeTop(mainImpl->heap);
            if (!mainImpl->heap.empty()) {
                const auto& top = mainImpl->heap.top();
                if (top.due <= t && better({top.due, top.seq})) {
                    best = {top.due, top.seq};
                    choice = Choice::mainItem;
                }
            }
        }
        for (auto& q : serialQueues) {
            // A serial queue that runs a job or is held by a sync offers nothing, however overdue
            // its entries are.
            if (q->runningOn || q->heldBy)
                continue;
            purgeTop(q->heap);
            if (q->heap.empty())
                continue;
            const auto& top = q->heap.top();
            if (top.due <= t && better({top.due, top.seq})) {
                best = {top.due, top.seq};
                choice = Choice::serialItem;
                queue = q.get();
            }
        }
        purgeTop(globalHeap);
        if (!globalHeap.empty()) {
            const auto& top = globalHeap.top();
            if (top.due <= t && better({top.due, top.seq})) {
                best = {top.due, top.seq};
                choice = Choice::globalItem;
            }
        }

        switch (choice) {
        case Choice::none:
            return nullptr;
        case Choice::wake:
            // Taking the thread out of the map and marking it running tells block that it was
            // chosen, as opposed to being woken by shutdown.
            blocked.erase(woken->blockSeq);
            woken->state = LogicalThread::State::running;
            return woken;
        case Choice::mainItem:
            mainThread.start = mainImpl->heap.pop();
            return &mainThread;
        case Choice::serialItem: {
            VirtualEntry entry = queue->heap.pop();
            if (entry.barrier) {
                // The queue reached a sync: it now belongs to the caller, who runs next.
                LogicalThread* requester = entry.barrier->requester;
                entry.barrier->granted = true;
                queue->heldBy = requester;
                // The requester inherits the barrier's own key, so it keeps the place its sync had
                // in the order. It is still in the blocked map, and the next round picks it up
                // there.
                requester->readyKey = VirtualKey{entry.due, entry.seq};
                requester->readyByCondition = true;
                continue;
            }
            LogicalThread* thread = threadFor(queue);
            // Marked before the thread gets the baton, so the queue already counts as busy for any
            // later pick.
            queue->runningOn = thread;
            thread->start = std::move(entry);
            return thread;
        }
        case Choice::globalItem: {
            LogicalThread* thread = poolThread();
            thread->start = globalHeap.pop();
            return thread;
        }
        }
    }
}

// The earliest time at which something could run, used after pickNext found nothing. Busy queues
// are left out since they offer nothing until released. With a time-out at 4 s and a global job
// due at 3 s, the answer is 3 s.
std::optional<Nanos> VirtualScheduler::nextEventTime()
{
    std::optional<Nanos> next;
    auto consider = [&](Nanos t) {
        if (!next || t < *next)
            next = t;
    };
    for (auto& [blockSeq, thread] : blocked) {
        if (!thread->readyKey && thread->wait->deadline)
            consider(*thread->wait->deadline);
    }
    if (mainAvailable()) {
        purgeTop(mainImpl->heap);
        if (!mainImpl->heap.empty())
            consider(mainImpl->heap.top().due);
    }
    for (auto& q : serialQueues) {
        if (q->runningOn || q->heldBy)
            continue;
        purgeTop(q->heap);
        if (!q->heap.empty())
            consider(q->heap.top().due);
    }
    purgeTop(globalHeap);
    if (!globalHeap.empty())
        consider(globalHeap.top().due);
    return next;
}

LogicalThread* VirtualScheduler::threadFor(VirtualQueue* queue)
{
    // A queue gets its thread with its first job and keeps it, so its posted jobs share one OS
    // thread, while syncs run on their caller's.
    if (!queue->thread) {
        auto thread = std::make_unique<LogicalThread>();
        thread->kind = LogicalThread::Kind::serial;
        thread->name = QStringLiteral("queue \"%1\"").arg(queue->label);
        thread->queue = queue;
        LogicalThread* raw = thread.get();
        serialThreads.push_back(std::move(thread));
        raw->os = std::thread([this, raw] { workerMain(raw); });
        queue->thread = raw;
    }
    return queue->thread;
}

LogicalThread* VirtualScheduler::poolThread()
{
    for (auto& t : poolThreads) {
        // A new pool thread is made only when the existing ones are blocked, running or already
        // given a job; they stay until shutdown.
        if (t->state == LogicalThread::State::idle && !t->start)
            return t.get();
    }
    auto thread = std::make_unique<LogicalThread>();
    thread->kind = LogicalThread::Kind::pool;
    thread->name = QStringLiteral("global pool thread %1").arg(poolThreads.size() + 1);
    LogicalThread* raw = thread.get();
    poolThreads.push_back(std::move(thread));
    raw->os = std::thread([this, raw] { workerMain(raw); });
    // The raw pointer stays valid as the vector grows, because the vector owns the thread through
    // a unique_ptr.
    return raw;
}

// Needs the mutex held: the receiver tests the baton under it, so the change cannot slip past its
// wait.
void VirtualScheduler::passBaton(LogicalThread* to)
{
    baton = to;
    to->cv.notify_one();
}

void VirtualScheduler::handOver(Lock& lock, LogicalThread* self, LogicalThread* to)
{
    passBaton(to);
    // The wait releases the mutex, which lets the other thread go on. Testing the baton guards
    // against spurious wake-ups.
    self->cv.wait(lock, [&] { return baton == self; });
}

// Parks the calling logical thread until pickNext chooses it. Returns true when the condition held
// or a sync was granted, false on a time-out. The spec must outlive the call, as the thread points
// to it meanwhile.
bool VirtualScheduler::block(Lock& lock, LogicalThread* self, WaitSpec& spec)
{
    if (shuttingDown) {
        // A job abandoned by the environment's end: unwind it, unless it is unwinding already (a
        // destructor that waits), or it is main destroying leftovers.
        if (self != &mainThread && std::uncaught_exceptions() == 0)
            throw ShutdownUnwind{};
        return false;
    }
    self->state = LogicalThread::State::blocked;
    self->wait = &spec;
    self->blockSeq = ++seq;
    self->readyKey.reset();
    self->readyByCondition = false;
    blocked.emplace(self->blockSeq, self);
    auto forget = [&] {
        // A thread still marked blocked was not chosen by pickNext, so its map entry is still
        // there and has to go; otherwise shutdown would try to unwind a thread that no longer
        // waits.
        if (self->state == LogicalThread::State::blocked) {
            blocked.erase(self->blockSeq);
            self->state = LogicalThread::State::running;
        }
        self->wait = nullptr;
        self->readyKey.reset();
    };

    if (self == &mainThread) {
        try {
            // Main does not hand its wait to a worker: it runs the loop itself, which keeps the
            // clock moving and other threads served while it is blocked.
            mainLoop(lock, true, std::nullopt);
        } catch (...) {
            forget();
            throw;
        }
    } else {
        LogicalThread* next = pickNext();
        // pickNext can return the caller, for instance when its queue was just granted; no switch
        // is needed then. When nothing can run, the baton goes to main, whose loop can advance the
        // clock.
        if (next != self) {
            handOver(lock, self, next ? next : &mainThread);
            // Shutdown passes the baton directly without pickNext, so the state is still blocked;
            // that is how the thread knows it must unwind.
            if (shuttingDown && self->state == LogicalThread::State::blocked) {
                forget();
                throw ShutdownUnwind{};
            }
        }
    }
    const bool byCondition = self->readyByCondition;
    forget();
    return byCondition;
}

// Drives the environment from main's thread. A blocking loop ends when main's own wait is over;
// the others end when nothing more can run up to the given time. The mutex is held on entry and on
// return, also when leaving by an exception.
void VirtualScheduler::mainLoop(Lock& lock, bool blocking, std::optional<Nanos> until)
{
    mainLoops.push_back(blocking);
    // Removes this loop's mark on exceptions too; loops nest when a job run by one blocks or
    // fast-forwards.
    struct Pop {
        std::vector<bool>& loops;
        ~Pop() { loops.pop_back(); }
    } pop{mainLoops};

    for (;;) {
        if (mainThread.start) {
            runMainJob(lock);
            continue;
        }
        if (blocking && mainThread.state != LogicalThread::State::blocked)
            return; // main's own wait is over
        LogicalThread* next = pickNext();
        // Main was either given a job or had its wait ended; the checks at the top of the loop
        // tell which.
        if (next == &mainThread)
            continue;
        if (next) {
            handOver(lock, &mainThread, next);
            continue;
        }
        // Nothing can run at this instant: outside events (a file a test wrote) come in now.
        lock.unlock();
        const bool delivered = external::pollAll();
        lock.lock();
        // Delivered events may have made work runnable now, so everything is picked again before
        // the clock can move.
        if (delivered) continue;
        // Idle callbacks run before time advances, and not while main is blocked in a wait.
        if (!blocking && !idleCallbacks.empty()) {
            runIdleCallbacks(lock);
            continue;
        }
        const std::optional<Nanos> event = nextEventTime();
        if (blocking) {
            // reportDeadlock does not return: it throws or aborts. The event is therefore set
            // below.
            if (!event)
                reportDeadlock(lock);
            setClock(std::max(*event, clockNow()));
            continue;
        }
        // The end is inclusive: with until at 5 s, a job due at exactly 5 s still runs, and one a
        // nanosecond later does not.
        if (until && event && *event <= *until) {
            setClock(std::max(*event, clockNow()));
            continue;
        }
        // The clock ends on the requested time even when the last event came earlier.
        if (until)
            setClock(std::max(clockNow(), *until));
        return;
    }
}

void VirtualScheduler::runMainJob(Lock& lock)
{
    // Taken out before running, so a loop nested inside this job can place another one in start.
    VirtualEntry entry = std::move(*mainThread.start);
    mainThread.start.reset();
    // The outer job's details are saved because main jobs can nest: a dump made inside shows the
    // inner job, and the outer one is shown again afterwards.
    const bool hadJob = std::exchange(mainThread.hasJob, true);
    const QString previousQueue = std::exchange(mainThread.jobQueue, mainImpl->label);
    const Origin previousOrigin = std::exchange(mainThread.jobOrigin, entry.job.origin);
    auto restore = [&] {
        mainThread.hasJob = hadJob;
        mainThread.jobQueue = previousQueue;
        mainThread.jobOrigin = previousOrigin;
    };
    flushGraveyard(lock);
    lock.unlock();
    try {
        ExecutionContext::Scope scope(mainImpl.get());
        entry.job.run();
    } catch (...) {
        // Destroys the closure while the mutex is released, since its captures may post work. The
        // exception then goes on to whoever started the loop, with the mutex held again.
        entry = VirtualEntry{};
        lock.lock();
        restore();
        throw;
    }
    entry = VirtualEntry{};
    lock.lock();
    restore();
}

void VirtualScheduler::runIdleCallbacks(Lock& lock)
{
    // Taken out first, so a callback registered by one of these waits for the next idle moment.
    std::vector<Closure> callbacks = std::exchange(idleCallbacks, {});
    lock.unlock();
    try {
        ExecutionContext::Scope scope(mainImpl.get());
        for (auto& fn : callbacks)
            fn();
    } catch (...) {
        callbacks.clear();
        lock.lock();
        throw;
    }
    callbacks.clear();
    lock.lock();
}

void VirtualScheduler::flushGraveyard(Lock& lock)
{
    if (graveyard.empty())
        return;
    std::vector<VirtualEntry> dead = std::exchange(graveyard, {});
    lock.unlock();
    // The entries were moved to a local list so that their destructors run unlocked and may add to
    // the graveyard again.
    dead.clear();
    lock.lock();
}

void VirtualScheduler::reportDeadlock(Lock& lock)
{
    const QString dump = QStringLiteral("Deadlock in virtual time: main waits, no logical thread can run and no "
                                        "timed wake is pending.\n") +
                         describeLocked();
    // Copied under the mutex and called without it, so the handler may use the scheduler.
    auto handler = deadlockHandler;
    lock.unlock();
    if (handler) {
        handler(dump);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(dump));
        std::fflush(stderr);
        std::abort();
    }
    lock.lock();
    // Thrown with the mutex held again, because block still has to take main out of the blocked
    // map on the way out.
    throw DeadlockError(dump.toStdString());
}

// Worker threads

void VirtualScheduler::workerMain(LogicalThread* self)
{
    tThread = self;
    tScheduler = this;
    Lock lock(mutex);
    for (;;) {
        self->cv.wait(lock, [&] { return baton == self || shuttingDown; });
        // Woken without the baton means the environment is ending. A worker that does hold it goes
        // on to run.
        if (baton != self)
            break;
        runStartedJobs(lock, self);
    }
}

void VirtualScheduler::runStartedJobs(Lock& lock, LogicalThread* self)
{
    // Goes on for as long as pickNext chooses this same thread, which saves a switch between jobs
    // of one queue.
    while (self->start) {
        VirtualEntry entry = std::move(*self->start);
        self->start.reset();
        VirtualQueue* queue = entry.queue;
        self->state = LogicalThread::State::running;
        self->hasJob = true;
        self->jobQueue = queue->label;
        self->jobOrigin = entry.job.origin;
        flushGraveyard(lock);
        lock.unlock();
        bool unwound = false;
        try {
            ExecutionContext::Scope scope(queue);
            entry.job.run();
        } catch (const ShutdownUnwind&) {
            // Expected at shutdown: the blocked job's stack has now unwound. Other exceptions are
            // reported, since one leaving a thread function would end the process.
            unwound = true;
        } catch (...) {
            reportEscapedException(queue->label, entry.job.origin);
        }
        // The captures are destroyed without the mutex and before the queue is released, so its
        // next job cannot begin while they are still being torn down.
        entry = VirtualEntry{};
        lock.lock();
        self->hasJob = false;
        // Set before pickNext, so that a pool thread can be chosen again for the next global job.
        self->state = LogicalThread::State::idle;
        if (self->kind == LogicalThread::Kind::serial)
            queue->runningOn = nullptr;
        if (unwound || shuttingDown)
            break;
        LogicalThread* next = pickNext();
        if (next == self)
            continue;
        passBaton(next ? next : &mainThread);
        return;
    }
    // Reached when shutdown is under way; main waits there for the baton before unwinding the next
    // job.
    passBaton(&mainThread);
}

} // namespace velmor::dispatch
