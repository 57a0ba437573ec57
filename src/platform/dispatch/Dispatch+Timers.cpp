// Timers and display links: owned objects whose fires are main-queue jobs, so both executors run
// them (and virtual time fast-forwards them) without knowing about timers.

#include "platform/dispatch/Dispatch.h"

#include "platform/dispatch/Executor.h"

#include <cmath>
#include <mutex>

namespace velmor::dispatch {

// Kept apart from the Timer under shared ownership, so a fire that is already running can finish
// after its Timer is gone. The handler is called with the mutex free, which lets it call
// invalidate() on its own timer without deadlocking.
struct Timer::State : std::enable_shared_from_this<Timer::State> {
    Timer* owner = nullptr;
    Seconds interval = 0;
    bool repeats = false;
    std::function<void(Timer&)> handler;
    Origin origin;
    bool isDisplayLink = false;
    std::shared_ptr<LiveCountsBox> counts;

    std::mutex mutex;
    bool valid = true;
    Seconds start = 0;
    long long fires = 0; // fires done; the next is due at start + (fires + 1) * interval
    WorkItemPtr pending;
    Seconds due = 0; // of the fire scheduled last

    std::atomic<int>& counter() { return isDisplayLink ? counts->displayLinks : counts->timers; }

    // Separate from construction because schedule() calls weak_from_this(), which gives an empty
    // pointer until a shared_ptr owns the state.
    void begin()
    {
        counter().fetch_add(1);
        start = dispatch::uptime();
        schedule();
    }

    // Due times are multiples of the interval from creation, so a repeating timer never drifts; fires
    // missed while main was busy are skipped, not run in a burst.
    void schedule()
    {
        const Seconds t = dispatch::uptime();
        Seconds next = start + static_cast<Seconds>(fires + 1) * interval;
        // With start 10, interval 1 and one fire done, the next is due at 12. If main is busy
        // until 14.3, fires becomes floor(4.3) = 4 and next becomes 15, so the fires at 12, 13 and
        // 14 are dropped.
        if (next < t) {
            fires = static_cast<long long>(std::floor((t - start) / interval));
            next = start + static_cast<Seconds>(fires + 1) * interval;
        }
        // A strong pointer here would form a cycle: the state holds the pending item, whose
        // closure would hold the state.
        std::weak_ptr<State> weak = weak_from_this();
        auto item = WorkItem::create([weak] {
            if (auto self = weak.lock())
                self->fire();
        });
        {
            std::lock_guard lock(mutex);
            if (!valid)
                return;
            pending = item;
            due = next;
        }
        // Posted after the lock is released. If invalidate() comes in between, it has already
        // cancelled the item through pending, and a cancelled item never starts.
        dispatch::main().asyncAfter(next - t, item, origin);
    }

    void fire()
    {
        auto keepAlive = shared_from_this(); // the handler may destroy the Timer that owns us
        Timer* timer = nullptr;
        {
            std::lock_guard lock(mutex);
            if (!valid || !owner)
                return;
            ++fires;
            pending.reset();
            timer = owner;
        }
        handler(*timer);
        // A one-shot timer stays valid while its handler runs and is invalidated afterwards. If
        // the handler already did that, the second call returns early.
        if (!repeats) {
            invalidate();
            return;
        }
        {
            std::lock_guard lock(mutex);
            if (!valid)
                return;
        }
        // Scheduling the next fire after the handler returns means a slow handler delays its
        // successor and never overlaps with it.
        schedule();
    }

    void invalidate()
    {
        WorkItemPtr item;
        {
            std::lock_guard lock(mutex);
            // The early return makes repeated calls harmless and lowers the live count once per
            // timer.
            if (!valid)
                return;
            valid = false;
            item = std::move(pending);
        }
        if (item)
            item->cancel();
        counter().fetch_sub(1);
    }
};

namespace {

// Keeps the interval above zero, since schedule() divides by it. An interval of 0, a negative one
// or NaN fails the comparison in startTimer() and becomes this value.
constexpr Seconds kMinimumInterval = 0.0001;

std::shared_ptr<Timer::State> startTimer(Timer* owner, Seconds interval, bool repeats,
                                         std::function<void(Timer&)> handler, Origin origin, bool isDisplayLink)
{
    auto state = std::make_shared<Timer::State>();
    state->owner = owner;
    state->interval = interval > kMinimumInterval ? interval : kMinimumInterval;
    state->repeats = repeats;
    state->handler = std::move(handler);
    state->origin = origin;
    state->isDisplayLink = isDisplayLink;
    // The box is kept from creation, so the later decrement reaches the same counter as the
    // increment even if another executor is installed by then.
    state->counts = Executor::current().counts;
    state->begin();
    return state;
}

} // namespace

Timer::Timer(Seconds interval, bool repeats, std::function<void(Timer&)> handler, Origin origin)
    : state(startTimer(this, interval, repeats, std::move(handler), origin, false))
{
}

Timer::Timer(DisplayLinkTag, Seconds interval, std::function<void(Timer&)> handler, Origin origin)
    : state(startTimer(this, interval, true, std::move(handler), origin, true))
{
}

Timer::~Timer()
{
    state->invalidate();
    std::lock_guard lock(state->mutex);
    state->owner = nullptr;
}

void Timer::invalidate()
{
    state->invalidate();
}

bool Timer::isValid() const
{
    std::lock_guard lock(state->mutex);
    return state->valid;
}

Seconds Timer::interval() const
{
    return state->interval;
}

std::optional<Seconds> Timer::fireDate() const
{
    std::lock_guard lock(state->mutex);
    if (!state->valid) return std::nullopt;
    return state->due;
}

DisplayLink::DisplayLink(double framesPerSecond, std::function<void(Seconds timestamp)> handler, Origin origin)
    : DisplayLink(framesPerSecond, 1, std::move(handler), origin)
{
}

DisplayLink::DisplayLink(double framesPerSecond, int frameInterval, std::function<void(Seconds timestamp)> handler,
                         Origin origin)
    : fps(framesPerSecond >= 1 ? framesPerSecond : 60), frames(frameInterval > 1 ? frameInterval : 1)
{
    // The tagged constructor is private, so make_unique could not call it. At 60 frames per second
    // and a frame interval of 2, the timer fires every 2 / 60 s, about 33 ms. The time stamp is
    // read when the handler runs, so it can be later than the due time.
    timer.reset(new Timer(Timer::DisplayLinkTag{}, frames / fps,
                          [handler = std::move(handler)](Timer&) { handler(dispatch::uptime()); }, origin));
}

DisplayLink::~DisplayLink() = default;

void DisplayLink::invalidate()
{
    if (timer)
        timer->invalidate();
}

bool DisplayLink::isValid() const
{
    return timer && timer->isValid();
}

double DisplayLink::framesPerSecond() const
{
    return fps;
}

} // namespace velmor::dispatch
