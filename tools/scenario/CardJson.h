#pragma once
// How the runner prints the switcher's window cards (the CARD of the scenario language), shared by
// every command and dump that shows cards.

#include <QJsonObject>

namespace velmor {
struct AXWindowInfo;
}

namespace velmor::scenario {

// {"windowID","title","isMinimized","isFullscreen","desktopIndex","isAppHidden","hasElement",
//  "owner":{"pid","bundleID","appName","isHidden"}}; absent optionals print as null.
QJsonObject cardJson(const AXWindowInfo& card);

} // namespace velmor::scenario
