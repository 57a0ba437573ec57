#pragma once
// One app of the ignored-apps list: its icon (18 points), its name as stored on one line, and at
// the trailing end either the lock of our own app (not a button; its tooltip says it cannot be
// removed) or the remove button. At least 30 points tall; named "ignoredApp." + the bundle id, the
// remove button "ignoredApp." + the bundle id + ".remove". Main thread.

#include "services/GlobalIgnoredApp.h"

#include <QWidget>

class QLabel;

namespace velmor {

class AppIconView;
class SettingsSymbolButton;

class IgnoredAppRow : public QWidget {
public:
    IgnoredAppRow(GlobalIgnoredApp app, bool ownApp, QWidget* parent = nullptr);

    static constexpr int kMinimumHeight = 30;
    static constexpr int kSpacing = 8;
    static constexpr double kIconSize = 18;
    static constexpr double kNamePoints = 12;

    const GlobalIgnoredApp& app() const { return entry; }
    bool isOwnApp() const { return own; }
    // The remove button; null on our own row.
    SettingsSymbolButton* removeButton() const { return remove; }
    // The lock; null on any other row.
    QLabel* lock() const { return lockView; }
    QLabel* nameLabel() const { return name; }
    void relocalize();

private:
    void followAppearance();

    GlobalIgnoredApp entry;
    bool own;
    AppIconView* icon;
    QLabel* name;
    QLabel* lockView = nullptr;
    SettingsSymbolButton* remove = nullptr;
};

} // namespace velmor
