#pragma once
// An event tap installed the way every owner installs one: created, its run-loop source added to the
// main run loop (common modes), enabled; and taken down in the reverse order (disabled, source
// removed and invalidated, tap released) when the handle is reset or destroyed. Main thread.

#include "platform/events/EventTap.h"

#include <optional>
#include <variant>

namespace velmor::events {

class MainRunLoopTap {
public:
    // Which step failed: the tap could not be made, or its run-loop source could not.
    enum class Failure { tapCreate, runLoopSource };

    static std::variant<MainRunLoopTap, Failure> install(TapLocation location, TapPlacement placement,
                                                         TapOptions options, EventMask mask, TapCallback callback);

    MainRunLoopTap(MainRunLoopTap&&) noexcept = default;
    MainRunLoopTap& operator=(MainRunLoopTap&& other) noexcept;
    ~MainRunLoopTap();
    MainRunLoopTap(const MainRunLoopTap&) = delete;
    MainRunLoopTap& operator=(const MainRunLoopTap&) = delete;

    // Enabling again after the system disabled the tap.
    void enable(bool enabled) const;

private:
    MainRunLoopTap(EventTap tap, RunLoopSource source) : tap(std::move(tap)), source(std::move(source)) {}
    void remove();

    std::optional<EventTap> tap;
    std::optional<RunLoopSource> source;
};

} // namespace velmor::events
