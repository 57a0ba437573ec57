#pragma once
// Event taps: a callback that sees input events at the device level before hot keys and before any
// application. An active tap may swallow an event (its callback answers none); a listen-only tap
// only looks. A tap gets events while it is enabled and its run-loop source is in the main run loop.
// The system may disable a tap (too slow, or at the user's request): the callback then receives a
// notice of type kEventTapDisabledByTimeout or kEventTapDisabledByUserInput, and events pass the
// tap until it is enabled again. Main thread.

#include "platform/events/EventTypes.h"
#include "platform/events/TapEvent.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace velmor::events {

enum class TapLocation { hid, session, annotatedSession };
enum class TapPlacement { headInsert, tailAppend };
enum class TapOptions { defaultTap, listenOnly }; // defaultTap: active, may swallow

// Answers the event (possibly changed) to let it go on, or none to swallow it.
using TapCallback = std::function<std::optional<TapEvent>(EventType type, const TapEvent& event)>;

using TapID = uint64_t;

class RunLoopSource;

// One tap, owned: destroying the handle releases the tap (and so stops it).
class EventTap {
public:
    // CGEventTapCreate: none when the tap cannot be made (no Accessibility permission, say).
    static std::optional<EventTap> create(TapLocation location, TapPlacement placement, TapOptions options,
                                          EventMask mask, TapCallback callback);

    EventTap(EventTap&& other) noexcept : tapID(other.tapID) { other.tapID = 0; }
    EventTap& operator=(EventTap&& other) noexcept;
    ~EventTap();
    EventTap(const EventTap&) = delete;
    EventTap& operator=(const EventTap&) = delete;

    // The tap's run-loop source, or none when it cannot be made.
    std::optional<RunLoopSource> runLoopSource() const;
    void enable(bool enabled) const;
    bool isEnabled() const;
    TapID id() const { return tapID; }

private:
    explicit EventTap(TapID id) : tapID(id) {}
    TapID tapID = 0;
};

// A tap's source on the main run loop (common modes), owned: destroying it removes and invalidates it.
class RunLoopSource {
public:
    RunLoopSource(RunLoopSource&& other) noexcept : tapID(other.tapID) { other.tapID = 0; }
    RunLoopSource& operator=(RunLoopSource&& other) noexcept;
    ~RunLoopSource();
    RunLoopSource(const RunLoopSource&) = delete;
    RunLoopSource& operator=(const RunLoopSource&) = delete;

    void addToMainRunLoop() const;
    void removeFromMainRunLoop() const;
    void invalidate();

private:
    friend class EventTap;
    explicit RunLoopSource(TapID id) : tapID(id) {}
    TapID tapID = 0;
};

} // namespace velmor::events
