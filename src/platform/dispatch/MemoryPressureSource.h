#pragma once
// A watch on the system's memory pressure, like a memory-pressure dispatch source: every event the
// system reports that the source's mask holds reaches the handler on the source's queue, as a set.
// Destroying or cancelling the source stops delivery: once cancel() returns the handler is not
// called again (a delivery already running finishes).
//
// The events come from the platform's pressure monitor through deliver(); the simulated desktop
// reports them on demand.
// FIXME: the Linux run has no pressure monitor yet (the kernel's pressure-stall triggers would
// feed deliver()), so real sources never fire.

#include "platform/dispatch/Dispatch.h"

#include <functional>
#include <memory>

namespace velmor::dispatch {

class MemoryPressureSource {
public:
    enum Event : unsigned { normal = 1, warning = 2, critical = 4 };
    using EventSet = unsigned;
    using Handler = std::function<void(EventSet events)>;

    // A source for the events of `mask`; its handler runs on `queue`.
    static std::unique_ptr<MemoryPressureSource> create(EventSet mask, Queue queue, Handler handler);
    ~MemoryPressureSource();
    MemoryPressureSource(const MemoryPressureSource&) = delete;
    MemoryPressureSource& operator=(const MemoryPressureSource&) = delete;

    void cancel();
    EventSet mask() const;

    // The system reports pressure: each live source whose mask meets the events gets the events of
    // its mask, asynchronously on its queue. Any thread.
    static void deliver(EventSet events);
    // Sources alive now (so tests check that features tear down).
    static int liveCount();

    struct State;

private:
    explicit MemoryPressureSource(std::shared_ptr<State> state);
    std::shared_ptr<State> state;
};

} // namespace velmor::dispatch
