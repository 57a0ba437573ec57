#include "platform/x11/ClickCatchers.h"

#include "platform/events/EventTypes.h"
#include "platform/x11/Connection.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace velmor::x11 {

namespace {

constexpr xcb_button_t kLeftButton = 1, kMiddleButton = 2, kRightButton = 3;

// The event a button's press or release is; none for the wheel and the side buttons.
std::optional<events::EventType> buttonEvent(xcb_button_t button, bool press)
{
    switch (button) {
    case kLeftButton: return press ? events::kEventLeftMouseDown : events::kEventLeftMouseUp;
    case kRightButton: return press ? events::kEventRightMouseDown : events::kEventRightMouseUp;
    case kMiddleButton: return press ? events::kEventOtherMouseDown : events::kEventOtherMouseUp;
    default: return std::nullopt;
    }
}

// The drag a motion with these buttons held is (the left one first, as a pointer reports a drag of
// one button); none without a button.
std::optional<events::EventType> dragEvent(uint16_t state)
{
    if (state & XCB_BUTTON_MASK_1) return events::kEventLeftMouseDragged;
    if (state & XCB_BUTTON_MASK_3) return events::kEventRightMouseDragged;
    if (state & XCB_BUTTON_MASK_2) return events::kEventOtherMouseDragged;
    return std::nullopt;
}

// How many stopped catchers are kept: one per screen of a few.
constexpr size_t kMaxSpares = 4;

constexpr uint16_t kButtonMasks = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;

} // namespace

ClickCatchers::ClickCatchers(Connection& connection) : connection(connection) {}

ClickCatchers::~ClickCatchers()
{
    for (const auto& [window, catcher] : catchers) xcb_destroy_window(connection.raw(), window);
    for (const Spare& spare : spares) xcb_destroy_window(connection.raw(), spare.window);
    if (holder != XCB_NONE) xcb_destroy_window(connection.raw(), holder);
    connection.flush();
}

uint32_t ClickCatchers::catchClicks(const QRect& area, std::function<void(const events::AppEvent&)> sink)
{
    if (area.isEmpty()) return 0;
    if (const xcb_window_t kept = reuse(area)) {
        catchers[kept] = Catcher{area, std::move(sink)};
        return kept;
    }
    makeHolder();
    const xcb_window_t window = makeCatcherWindow(area);
    if (window == XCB_NONE) return 0;
    xcb_map_window(connection.raw(), window);
    connection.flush();
    catchers[window] = Catcher{area, std::move(sink)};
    return window;
}

uint32_t ClickCatchers::catchClicksUnder(const QRect& area, uint64_t nativeWindow, std::function<void(const events::AppEvent&)> sink)
{
    if (area.isEmpty() || nativeWindow == 0) return 0;
    const xcb_window_t window = makeCatcherWindow(area);
    if (window == XCB_NONE) return 0;
    // Its maps, unmaps and reparenting come to this connection from now on; the frame's restacks
    // once it is known.
    const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection.raw(), xcb_window_t(nativeWindow), XCB_CW_EVENT_MASK, &structure);
    Catcher& catcher = catchers[window] = Catcher{area, std::move(sink), xcb_window_t(nativeWindow), XCB_NONE};
    follow(window, catcher);
    return window;
}

xcb_window_t ClickCatchers::makeCatcherWindow(const QRect& area)
{
    xcb_connection_t* c = connection.raw();
    const xcb_window_t window = xcb_generate_id(c);
    // Value order follows the mask bits: override-redirect, then the event mask.
    const uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION};
    const xcb_void_cookie_t created = xcb_create_window_checked(
        c, 0, window, connection.root(), int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
        uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
        XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    if (xcb_generic_error_t* error = xcb_request_check(c, created)) {
        std::free(error);
        return XCB_NONE;
    }
    return window;
}

void ClickCatchers::follow(xcb_window_t window, Catcher& catcher)
{
    xcb_connection_t* c = connection.raw();
    auto attributes = std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)>(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, catcher.under), nullptr), &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        xcb_unmap_window(c, window);
        connection.flush();
        return;
    }
    // The top-level window: the last one before the root on the way up.
    xcb_window_t top = catcher.under;
    for (int depth = 0; depth < 8; ++depth) {
        auto tree = std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)>(
            xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr), &std::free);
        if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root) break;
        top = tree->parent;
    }
    if (top != catcher.top && top != catcher.under) {
        // Its restacks come here as it is the window manager's: added to what others asked of it.
        const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, top, XCB_CW_EVENT_MASK, &structure);
    }
    catcher.top = top;
    const uint32_t values[] = {top, XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_map_window(c, window);
    connection.flush();
}

xcb_window_t ClickCatchers::reuse(const QRect& area)
{
    auto it = std::find_if(spares.begin(), spares.end(), [&](const Spare& s) { return s.area == area; });
    if (it == spares.end()) return XCB_NONE;
    const Spare spare = *it;
    spares.erase(it);
    // A child of the root again, on top of the others.
    xcb_connection_t* c = connection.raw();
    xcb_reparent_window(c, spare.window, connection.root(), int16_t(area.x()), int16_t(area.y()));
    xcb_map_window(c, spare.window);
    connection.flush();
    return spare.window;
}

void ClickCatchers::stopCatching(uint32_t catcher)
{
    auto it = catchers.find(catcher);
    if (it == catchers.end()) return;
    const QRect area = it->second.area;
    const bool under = it->second.under != XCB_NONE;
    catchers.erase(it);
    if (under || spares.size() >= kMaxSpares) {
        xcb_destroy_window(connection.raw(), catcher);
        connection.flush();
        return;
    }
    xcb_connection_t* c = connection.raw();
    xcb_unmap_window(c, catcher);
    xcb_reparent_window(c, catcher, holder, 0, 0);
    connection.flush();
    spares.push_back({catcher, area});
}

void ClickCatchers::makeHolder()
{
    if (holder != XCB_NONE) return;
    xcb_connection_t* c = connection.raw();
    holder = xcb_generate_id(c);
    const uint32_t unmanaged = 1;
    xcb_create_window(c, 0, holder, connection.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT, &unmanaged);
}

void ClickCatchers::keepInFront(uint64_t nativeWindow)
{
    if (catchers.empty()) return;
    // After the catchers on this connection, and only where one came back over the window (the
    // display read the window's map first): a restack of a window already in front would have a
    // compositing manager draw its whole area again.
    for (const auto& shown : catchers) {
        const uint32_t values[] = {shown.first, XCB_STACK_MODE_TOP_IF};
        xcb_configure_window(connection.raw(), xcb_window_t(nativeWindow),
                             XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    connection.flush();
}

void ClickCatchers::handle(const xcb_generic_event_t& event)
{
    const uint8_t type = event.response_type & 0x7F;
    if (type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY || type == XCB_REPARENT_NOTIFY || type == XCB_CONFIGURE_NOTIFY) {
        // The window the notice is about comes first in each of these events, after the one it was
        // sent to.
        const xcb_window_t changed = reinterpret_cast<const xcb_map_notify_event_t&>(event).window;
        for (auto& [window, catcher] : catchers)
            if (catcher.under != XCB_NONE && (changed == catcher.under || changed == catcher.top)) follow(window, catcher);
        return;
    }
    if (type == XCB_MOTION_NOTIFY) {
        const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
        if (const auto kind = dragEvent(motion.state))
            deliver(motion.event, *kind, motion.event_x, motion.event_y, motion.state);
        return;
    }
    if (type != XCB_BUTTON_PRESS && type != XCB_BUTTON_RELEASE) return;
    const auto& button = reinterpret_cast<const xcb_button_press_event_t&>(event);
    if (const auto kind = buttonEvent(button.detail, type == XCB_BUTTON_PRESS))
        deliver(button.event, *kind, button.event_x, button.event_y, button.state);
}

void ClickCatchers::deliver(xcb_window_t window, events::EventType type, int16_t x, int16_t y, uint16_t state)
{
    auto it = catchers.find(window);
    if (it == catchers.end()) return;
    events::AppEvent e;
    e.type = type;
    e.locationInWindow = platform::ScreenPoint{double(x), double(it->second.area.height() - y)};
    // The state is the one before the event: the buttons are not modifiers.
    e.modifierFlags = flagsOfState ? flagsOfState(uint16_t(state & ~kButtonMasks)) : 0;
    const auto sink = it->second.sink; // the sink may stop this catcher
    sink(e);
}

} // namespace velmor::x11
