#pragma once
// Queues, timers, clocks and waits. Every piece of logic code goes through these calls for time and
// concurrency, so that tests can run the whole system in virtual time (VirtualTimeEnvironment.h).
//
// Two executors implement them: the real one (main queue = Qt's event loop, serial queues on worker
// threads) and the virtual-time one (one clock, deterministic order, blocking calls hand over to the
// next runnable logical thread). Only this folder knows which one runs.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <type_traits>

namespace velmor::dispatch {

using Seconds = double;
using Closure = std::function<void()>;

enum class QoS { userInteractive, userInitiated, defaultQoS, utility, background };

// Where a job was posted or a wait was entered; the virtual-time executor names it in its dumps.
using Origin = std::source_location;

// A cancelable unit of work. A cancelled item never starts; a running one is not stopped.
class WorkItem {
public:
    explicit WorkItem(Closure fn);
    static std::shared_ptr<WorkItem> create(Closure fn) { return std::make_shared<WorkItem>(std::move(fn)); }

    void cancel();
    bool isCancelled() const;
    // Runs the closure unless cancelled; used by the executors.
    void perform();

private:
    Closure fn;
    std::atomic<bool> cancelled{false};
};
using WorkItemPtr = std::shared_ptr<WorkItem>;

class QueueImpl;

// A dispatch queue handle (cheap to copy). Serial queues run one job at a time in FIFO order among
// equal due times; global queues are concurrent and promise no order.
class Queue {
public:
    Queue() = default;
    explicit Queue(std::shared_ptr<QueueImpl> impl) : impl(std::move(impl)) {}

    // Never runs inline, even from the queue itself ("next turn"). Safe from any thread.
    void async(Closure fn, Origin origin = Origin::current()) const;
    void async(const WorkItemPtr& item, Origin origin = Origin::current()) const;
    // Runs after `delay` seconds (delay <= 0: as async). Returns the item so the caller can cancel it.
    WorkItemPtr asyncAfter(Seconds delay, Closure fn, Origin origin = Origin::current()) const;
    void asyncAfter(Seconds delay, const WorkItemPtr& item, Origin origin = Origin::current()) const;

    // Runs fn on this queue and waits for it. Inline when the caller already runs on this queue
    // (also through nested syncs), so nesting never deadlocks. Onto a serial queue, fn runs on the
    // caller's thread once the queue has finished the work submitted before (the caller's thread
    // identity is kept: a sync from main still answers isMainThread()); onto main, fn runs on main.
    void sync(const Closure& fn, Origin origin = Origin::current()) const;
    template <class F>
    auto syncResult(F&& fn, Origin origin = Origin::current()) const -> decltype(fn())
    {
        using R = decltype(fn());
        if constexpr (std::is_void_v<R>) {
            sync([&] { fn(); }, origin);
        } else {
            std::optional<R> result;
            sync([&] { result.emplace(fn()); }, origin);
            return std::move(*result);
        }
    }

    // True when the calling code runs on this queue (directly or inside a sync onto it).
    bool isCurrent() const;
    bool isMain() const;
    QString label() const;
    QoS qos() const;
    bool isValid() const { return impl != nullptr; }
    bool operator==(const Queue& o) const { return impl == o.impl; }

    QueueImpl* raw() const { return impl.get(); }

private:
    std::shared_ptr<QueueImpl> impl;
};

// The main queue: Qt's event loop for real, the test thread in virtual time.
Queue main();
// A new serial queue with the system's label. Each call creates a distinct queue; owners keep theirs.
Queue queue(const QString& label, QoS qos = QoS::defaultQoS);
// The concurrent global queue of a quality of service.
Queue global(QoS qos = QoS::defaultQoS);

// True on the main thread (the main queue's logical thread).
bool isMainThread();
// The label of the queue the caller runs on ("main", a serial queue's label, or a global queue's
// "global.<qos>"); the simulation's recorder notes it with every platform call.
QString currentQueueLabel();

// Seconds since boot, monotonic (virtual in tests).
Seconds uptime();
// Wall clock in seconds since 2001-01-01 00:00:00 UTC (virtual in tests).
Seconds now();
// Unix seconds for the same instant as now().
inline Seconds nowUnix() { return now() + 978307200.0; }

// Blocks the calling worker for d seconds, holding its serial queue. Never on main.
void sleep(Seconds d, Origin origin = Origin::current());
// Charges d seconds of simulated work to the calling thread: a no-op for real, a blocking wait
// in virtual time (so loops bounded by a deadline end in tests as they do for real).
void consume(Seconds d, Origin origin = Origin::current());

// Runs fn once on main when the main loop is about to wait (after the current burst of work).
void onNextIdle(Closure fn);

// A repeating or one-shot timer on the main queue. The first fire comes one interval after creation.
// Destroying the timer invalidates it; it may be invalidated from inside its own handler.
class Timer {
public:
    Timer(Seconds interval, bool repeats, std::function<void(Timer&)> handler, Origin origin = Origin::current());
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void invalidate();
    bool isValid() const;
    Seconds interval() const;
    // The uptime at which the next fire is due; none once invalidated.
    std::optional<Seconds> fireDate() const;

    struct State;

private:
    friend class DisplayLink;
    struct DisplayLinkTag {};
    Timer(DisplayLinkTag, Seconds interval, std::function<void(Timer&)> handler, Origin origin);

    std::shared_ptr<State> state;
};

// Calls its handler on main once per refresh of a screen (framesPerSecond; below 1 counts as 60),
// with the frame's time stamp (uptime). Destroying it invalidates it.
class DisplayLink {
public:
    DisplayLink(double framesPerSecond, std::function<void(Seconds timestamp)> handler,
                Origin origin = Origin::current());
    // Once every `frameInterval` refreshes (below 1 counts as 1), on the refreshes' grid from its
    // creation: a client that acts on every n-th frame wakes main only for those.
    DisplayLink(double framesPerSecond, int frameInterval, std::function<void(Seconds timestamp)> handler,
                Origin origin = Origin::current());
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    void invalidate();
    bool isValid() const;
    double framesPerSecond() const;
    int frameInterval() const { return frames; }

private:
    std::unique_ptr<Timer> timer;
    double fps = 60;
    int frames = 1;
};

// A counting semaphore. wait() with a time-out answers false when the time ran out.
class Semaphore {
public:
    explicit Semaphore(long initial);
    ~Semaphore();
    bool wait(std::optional<Seconds> timeout = std::nullopt, Origin origin = Origin::current());
    void signal();

    struct State;

private:
    std::shared_ptr<State> state;
};

// A dispatch group: notify() runs once the count returns to zero (asynchronously even for an empty
// group); wait() blocks until then or until the time-out.
class Group {
public:
    Group();
    ~Group();
    void enter();
    void leave();
    void notify(const Queue& queue, Closure fn);
    bool wait(std::optional<Seconds> timeout = std::nullopt, Origin origin = Origin::current());

    struct State;

private:
    std::shared_ptr<State> state;
};

// A condition to wait on with a predicate; broadcast() after changing what the predicate reads.
// The predicate is evaluated under the condition's own lock.
class Condition {
public:
    Condition();
    ~Condition();
    // The predicate must not call into dispatch other than uptime()/now(): in virtual time the
    // scheduler evaluates it to decide who runs next.
    bool wait(const std::function<bool()>& predicate, std::optional<Seconds> timeout = std::nullopt,
              Origin origin = Origin::current());
    void broadcast();
    // Runs fn under the condition's lock, then broadcasts.
    void update(const Closure& fn);

    struct State;

private:
    std::shared_ptr<State> state;
};

// The live counts of timers and display links, so tests can check that features tear down.
struct LiveCounts {
    int timers = 0;
    int displayLinks = 0;
};
LiveCounts liveCounts();

} // namespace velmor::dispatch
