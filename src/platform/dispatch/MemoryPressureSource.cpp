/*
 * Fans a set of pressure events out to the sources in one process-wide list. The list holds weak
 * references, so it keeps no source alive. deliver() picks the matching sources under the list's
 * lock and posts to their queues after releasing it. The handler is looked up only when the posted
 * job runs, so a cancel made in between drops that delivery.
 */
#include "platform/dispatch/MemoryPressureSource.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velmor::dispatch {

struct MemoryPressureSource::State {
    EventSet mask = 0;
    Queue queue;
    std::mutex mutex;
    Handler handler; // cleared by cancel
};

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<MemoryPressureSource::State>> sources;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

MemoryPressureSource::MemoryPressureSource(std::shared_ptr<State> s) : state(std::move(s)) {}

std::unique_ptr<MemoryPressureSource> MemoryPressureSource::create(EventSet mask, Queue queue, Handler handler)
{
    auto s = std::make_shared<State>();
    s->mask = mask;
    s->queue = std::move(queue);
    s->handler = std::move(handler);
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        std::erase_if(r.sources, [](const auto& weak) { return weak.expired(); });
        r.sources.push_back(s);
    }
    return std::unique_ptr<MemoryPressureSource>(new MemoryPressureSource(std::move(s)));
}

MemoryPressureSource::~MemoryPressureSource()
{
    // A deliver() under way may still hold the state, so the handler is cleared explicitly.
    cancel();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.sources, [this](const auto& weak) {
        auto s = weak.lock();
        return !s || s == state;
    });
}

void MemoryPressureSource::cancel()
{
    std::lock_guard lock(state->mutex);
    state->handler = nullptr;
}

// Needs no lock: the mask is set before the state is registered and stays as it is.
MemoryPressureSource::EventSet MemoryPressureSource::mask() const { return state->mask; }

void MemoryPressureSource::deliver(EventSet events)
{
    std::vector<std::shared_ptr<State>> targets;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& weak : r.sources)
            if (auto s = weak.lock(); s && (s->mask & events)) targets.push_back(std::move(s));
    }
    for (const auto& s : targets) {
        // With mask 6, events 3 arrive as 2.
        s->queue.async([weak = std::weak_ptr<State>(s), events = events & s->mask] {
            auto self = weak.lock();
            if (!self) return;
            Handler run;
            {
                std::lock_guard lock(self->mutex);
                // Copied so that it runs unlocked and may call cancel(), which takes this same
                // non-recursive mutex.
                run = self->handler;
            }
            if (run) run(events);
        });
    }
}

int MemoryPressureSource::liveCount()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return int(std::count_if(r.sources.begin(), r.sources.end(), [](const auto& weak) { return !weak.expired(); }));
}

} // namespace velmor::dispatch
