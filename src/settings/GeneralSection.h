#pragma once
// The general card of the settings: launch at login, the Dock icon and the status-bar icon.
//
// The login switch mirrors the system's login item (never stored in the user defaults): it is read
// when the card is built and again each time the card is shown, so a change made in System
// Settings while the card was away shows. Switching it registers or unregisters the item; a refusal
// puts the switch back to the item's real status and logs the error, and that change of the mirror
// applies the item once more (ending there, since the mirror then matches the service).
//
// The two icon switches bind "app.showDock" and "app.showStatusBar" (both on when nothing is
// stored). A change is stored first and then announced ("app.showDockChanged" /
// "app.showStatusBarChanged", the new value boxed as the object), which the application delegate
// follows; both may be off. Texts follow the interface language in place. Main thread.

#include "ui-kit/PreferenceCard.h"

namespace velmor {

class SettingsSwitch;
class SettingsToggleRow;

class GeneralSection : public PreferenceCard {
public:
    explicit GeneralSection(QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("通用");
    static inline const QString kIcon = QStringLiteral("gearshape.fill");
    static QColor tint() { return QColor::fromRgbF(0.55f, 0.55f, 0.58f); }
    static inline const QString kLoginItemId = QStringLiteral("loginItem");

    // The mirror of the login item, and the switch's change of it: every change after the card
    // first appeared applies the login item.
    bool launchAtLogin() const { return mirror; }
    void setLaunchAtLogin(bool enabled);
    SettingsSwitch* loginSwitch() const { return loginToggle; }
    SettingsToggleRow* dockRow() const { return dock; }
    SettingsToggleRow* statusBarRow() const { return statusBar; }

    // Whether the login item is on now (only the status enabled counts).
    static bool loginItemEnabled();

    // The icon settings as the application reads them, and their change from elsewhere.
    static bool showDock();
    static bool showStatusBar();
    static void setShowDock(bool show);
    static void setShowStatusBar(bool show);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyLoginItem(bool enabled);
    void showMirror();

    bool mirror;
    bool appeared = false;
    SettingsSwitch* loginToggle;
    SettingsToggleRow* dock;
    SettingsToggleRow* statusBar;
};

inline const QString kShowDockChanged = QStringLiteral("app.showDockChanged");
inline const QString kShowStatusBarChanged = QStringLiteral("app.showStatusBarChanged");

} // namespace velmor
