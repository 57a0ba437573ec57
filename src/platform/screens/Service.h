#pragma once
#include "platform/screens/Screen.h"

#include <optional>
#include <vector>

namespace velmor::screens {

// Screens and, later, our own panels, status item, alerts, menus and appearance. Main thread
// (reads from any thread are safe).
class Service {
public:
    virtual ~Service() = default;

    // Ordered; the first is the primary, the reference of both coordinate conventions. May be empty.
    virtual std::vector<Screen> screens() = 0;
    // The key window's screen, else the primary; none without screens.
    virtual std::optional<Screen> mainScreen() = 0;
};

} // namespace velmor::screens
