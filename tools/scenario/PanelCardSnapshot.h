#pragma once
// The open panel's cards for the scenario commands that draw one: `snapshot card` and `effect play
// … card=`. Main thread.

#include "switcher-views/SwitcherCardContent.h"

#include <QImage>
#include <QString>

namespace velmor {
class SwitcherCardView;
class WindowSwitcherHostingView;
} // namespace velmor

namespace velmor::scenario {

// Card `index` of the open panel.
struct OpenPanelCard {
    const WindowSwitcherHostingView* host = nullptr;
    int index = 0;
    double screenScale = 2; // the backing scale of the panel's screen

    SwitcherCardContent content() const;
    // The card's view when it is on the page shown.
    const SwitcherCardView* view() const;
};

// Throws a ScriptError starting with `command` when no panel is open or it has no card `index`.
OpenPanelCard openPanelCard(int index, const QString& command);

// The close path's still picture of the card: the picture it shows now, without its live-frame box,
// with the 30-point transparent margin, at the panel screen's scale.
QImage panelCardSnapshot(int index, const QString& command);

} // namespace velmor::scenario
