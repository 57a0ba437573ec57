#pragma once
// The screen calls as the system makes them, and the conversions between the two coordinate
// conventions. Each forwards to the installed backend.

#include "platform/screens/Service.h"

namespace velmor::screens {

// Installs the backend the calls below reach; returns the one installed before. nullptr uninstalls.
Service* install(Service* backend);
Service& service();

inline std::vector<Screen> screens() { return service().screens(); }
inline std::optional<Screen> mainScreen() { return service().mainScreen(); }
// Any thread.
inline Appearance effectiveAppearance() { return service().effectiveAppearance(); }
inline QColor accentColor() { return service().accentColor(); }
inline ScrollerStyle preferredScrollerStyle() { return service().preferredScrollerStyle(); }

// The primary screen's maxY (its height), 0 without screens: the flip reference of toServer/toScreen.
double primaryMaxY();
// The largest maxY of all screens; differs from primaryMaxY() only when a secondary screen rises
// above the primary.
double highestMaxY();

platform::ServerRect toServer(const platform::ScreenRect& r);
platform::ScreenRect toScreen(const platform::ServerRect& r);
platform::ServerPoint toServer(platform::ScreenPoint p);
platform::ScreenPoint toScreen(platform::ServerPoint p);

} // namespace velmor::screens
