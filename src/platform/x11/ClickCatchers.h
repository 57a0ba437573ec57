#pragma once
#include "platform/screens/ClickCatcher.h"

#include <xcb/xcb.h>

#include <map>

namespace velmor::x11 {

class Connection;

// Input-only windows of the desktop's connection for our windows that only take clicks: unmanaged
// (the window manager neither frames nor focuses them), mapped at once in front of everything, and
// without pixels, so that mapping one clears nothing and shows nothing. Their button presses and
// releases come as events of this connection. Main thread.
class ClickCatchers final : public screens::ClickCatcher {
public:
    explicit ClickCatchers(Connection& connection);
    ~ClickCatchers() override;
    ClickCatchers(const ClickCatchers&) = delete;
    ClickCatchers& operator=(const ClickCatchers&) = delete;

    uint32_t catchClicks(const QRect& area, std::function<void(const events::AppEvent&)> sink) override;
    void stopCatching(uint32_t catcher) override;

    // An event of the desktop's connection; ignores all but our catchers' button events.
    void handle(const xcb_generic_event_t& event);
    size_t count() const { return catchers.size(); }

private:
    struct Catcher {
        int height = 0;
        std::function<void(const events::AppEvent&)> sink;
    };

    Connection& connection;
    std::map<xcb_window_t, Catcher> catchers;
};

} // namespace velmor::x11
