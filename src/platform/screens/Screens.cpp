/*
 * Holds the backend behind the screen calls and derives from its screen list the height about
 * which coordinates are flipped. Nothing is cached here: each height and each conversion asks the
 * backend again.
 */
#include "platform/screens/Screens.h"

#include "platform/ServiceSlot.h"

#include <algorithm>

namespace velmor::screens {

namespace {

// Answers as a machine without screens would.
class Unavailable final : public Service {
public:
    std::vector<Screen> screens() override { return {}; }
    std::optional<Screen> mainScreen() override { return std::nullopt; }
    Appearance effectiveAppearance() override { return Appearance::light; }
    QColor accentColor() override { return defaultAccentColor(); }
    // A machine with no trackpad to tell the system otherwise shows scrollers beside the content.
    ScrollerStyle preferredScrollerStyle() override { return ScrollerStyle::legacy; }
};

using Slot = platform::ServiceSlot<Service, Unavailable>;

} // namespace

Service* install(Service* backend) { return Slot::install(backend); }

Service& service() { return Slot::get("screens"); }

double primaryMaxY()
{
    // The backend must list the primary screen first, since the front entry is taken as the flip
    // reference without a check.
    const auto all = screens();
    return all.empty() ? 0 : all.front().frame.maxY();
}

double highestMaxY()
{
    const auto all = screens();
    // Starting at 0 gives the no-screens answer too; with maxY values of 1080 and 1280 the result
    // is 1280, whatever their order.
    double highest = 0;
    for (const Screen& s : all) highest = std::max(highest, s.frame.maxY());
    return highest;
}

// Both directions must use the same reference to undo each other, so a round trip that spans a
// change of the primary's height comes back shifted.
platform::ServerRect toServer(const platform::ScreenRect& r) { return platform::flipToServer(r, primaryMaxY()); }
platform::ScreenRect toScreen(const platform::ServerRect& r) { return platform::flipToScreen(r, primaryMaxY()); }
platform::ServerPoint toServer(platform::ScreenPoint p) { return platform::flipToServer(p, primaryMaxY()); }
platform::ScreenPoint toScreen(platform::ServerPoint p) { return platform::flipToScreen(p, primaryMaxY()); }

} // namespace velmor::screens
