#pragma once
#include <QString>

namespace velmor {

// The general settings' two switches: the Dock icon ("app.showDock") and the status-bar item
// ("app.showStatusBar"), both on when nothing is stored. A change is stored first and then
// announced ("app.showDockChanged" / "app.showStatusBarChanged", the new value boxed as the
// object), which the application delegate follows. Main thread.
//
// FIXME: this is the section's outline (its bindings); its view comes with the settings panes.
class GeneralSection {
public:
    static bool showDock();
    static bool showStatusBar();
    static void setShowDock(bool show);
    static void setShowStatusBar(bool show);
};

inline const QString kShowDockChanged = QStringLiteral("app.showDockChanged");
inline const QString kShowStatusBarChanged = QStringLiteral("app.showStatusBarChanged");

} // namespace velmor
