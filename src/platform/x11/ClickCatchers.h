#pragma once
#include "platform/screens/ClickCatcher.h"

#include <xcb/xcb.h>

#include <map>

namespace velmor::x11 {

class Connection;

// Input-only windows of the desktop's connection for our windows that only take clicks: unmanaged
// (the window manager neither frames nor focuses them), mapped at once in front of everything, and
// without pixels, so that mapping one clears nothing and shows nothing. Their button presses,
// releases and the moves of a held button (a drag: the press grabs the pointer for the catcher until
// the release) come as events of this connection, each with the modifier flags held. Main thread.
class ClickCatchers final : public screens::ClickCatcher {
public:
    explicit ClickCatchers(Connection& connection);
    ~ClickCatchers() override;
    ClickCatchers(const ClickCatchers&) = delete;
    ClickCatchers& operator=(const ClickCatchers&) = delete;

    uint32_t catchClicks(const QRect& area, std::function<void(const events::AppEvent&)> sink) override;
    void stopCatching(uint32_t catcher) override;

    // How an event's state reads as modifier flags (the keyboard's map); none: no flags.
    void setFlagsOfState(std::function<events::ModifierFlags(uint16_t state)> flags) { flagsOfState = std::move(flags); }
    // An event of the desktop's connection; ignores all but our catchers' button and motion events.
    void handle(const xcb_generic_event_t& event);
    size_t count() const { return catchers.size(); }

private:
    struct Catcher {
        int height = 0;
        std::function<void(const events::AppEvent&)> sink;
    };

    void deliver(xcb_window_t window, events::EventType type, int16_t x, int16_t y, uint16_t state);

    Connection& connection;
    std::map<xcb_window_t, Catcher> catchers;
    std::function<events::ModifierFlags(uint16_t)> flagsOfState;
};

} // namespace velmor::x11
