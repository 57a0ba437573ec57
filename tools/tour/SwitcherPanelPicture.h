#pragma once
// Pictures of the switcher panel for the tour's steps, and the hot key that opens it.

#include "launcher/DockApp.h"
#include "model/AXWindowInfo.h"

#include <QImage>
#include <QString>

#include <vector>

namespace velmor {
class AppWindowSwitcher;
namespace sim {
class EventsBackend;
}
class SwitcherPanel;
} // namespace velmor

namespace velmor::tour {

class TourContext;

// Cards of Mail (pid 501) numbered from 101, with titles of mixed scripts.
std::vector<AXWindowInfo> demoCards(int count);

// A window's picture: a title bar and a few blocks of content in a hue of its own per index.
QImage demoThumbnail(int index);

// The open panel (or another of the switcher's panels, such as one fading out), the page dots and the
// close effects playing over its cards, at their current alphas, over the desktop colours of the
// appearance.
QImage switcherPanelPicture(AppWindowSwitcher& s, bool dark, SwitcherPanel* panel = nullptr);

// That picture (in the light appearance unless `dark`) saved as the step's screenshot `name`; false
// when there is no panel to show.
bool saveSwitcherPanel(TourContext& tour, AppWindowSwitcher& s, const QString& name, SwitcherPanel* panel = nullptr,
                       bool dark = false);

// The app's hot key (its key with ⌘) registered and ⌘ held down, half a second later: the next
// key-down of its key opens the app's panel. The keyboard that holds ⌘.
sim::EventsBackend& holdCommandOverHotKey(TourContext& tour, DockApp app);
// The same for Mail's ⌘1.
sim::EventsBackend& holdCommandOverMailHotKey(TourContext& tour);

} // namespace velmor::tour
