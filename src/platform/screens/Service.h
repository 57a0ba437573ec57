#pragma once
#include "platform/screens/Appearance.h"
#include "platform/screens/Screen.h"
#include "platform/screens/ScrollerStyle.h"

#include <optional>
#include <vector>

namespace velmor::screens {

// Screens and the appearance. Main thread (reads from any thread are safe).
class Service {
public:
    virtual ~Service() = default;

    // Ordered; the first is the primary, the reference of both coordinate conventions. May be empty.
    virtual std::vector<Screen> screens() = 0;
    // The key window's screen, else the primary; none without screens.
    virtual std::optional<Screen> mainScreen() = 0;

    // The effective appearance and the accent colour; any thread. A change of either is announced
    // by kAppearanceDidChange on the default centre, on main.
    virtual Appearance effectiveAppearance() = 0;
    virtual QColor accentColor() = 0;
    // The scroller style the user's setting asks for; any thread. A change is announced by
    // kPreferredScrollerStyleDidChange on the default centre, on main.
    virtual ScrollerStyle preferredScrollerStyle() = 0;
};

} // namespace velmor::screens
