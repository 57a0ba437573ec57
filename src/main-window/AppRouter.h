#pragma once
#include "main-window/AddAppRoute.h"

#include <QObject>

#include <functional>
#include <optional>

namespace velmor {

// The full overlay over the launcher dock.
enum class LauncherOverlay { settings };
inline QString rawValue(LauncherOverlay) { return QStringLiteral("settings"); }

// Which overlay or dialog covers the launcher dock in the main window, and the one callback through
// which the installed-app picker hands its choice to the dialog that asked. Created and owned by the
// main view for its whole life; the main window's Esc dismisses the topmost layer through it. Every
// change of the five observable properties signals `changed`; setting a property to the value it
// has signals nothing. Main thread.
class AppRouter : public QObject {
    Q_OBJECT
public:
    AppRouter() = default;

    std::optional<LauncherOverlay> overlay() const { return overlayValue; }
    std::optional<AddAppRoute> addAppRoute() const { return addAppRouteValue; }
    bool batchAddPresented() const { return batchAdd; }
    bool appPickerPresented() const { return appPicker; }
    bool ignoredAppsPickerPresented() const { return ignoredAppsPicker; }

    void setOverlay(std::optional<LauncherOverlay> overlay);
    void setAddAppRoute(std::optional<AddAppRoute> route);
    void setBatchAddPresented(bool presented);
    void setAppPickerPresented(bool presented);
    void setIgnoredAppsPickerPresented(bool presented);

    void showSettings() { setOverlay(LauncherOverlay::settings); }
    void closeOverlay() { setOverlay(std::nullopt); }

    // Receives (path, name, bundle identifier) of the app chosen in the installed-app picker.
    std::function<void(const QString& path, const QString& name, const QString& bundleIdentifier)> onAppPicked;

signals:
    void changed();

private:
    std::optional<LauncherOverlay> overlayValue;
    std::optional<AddAppRoute> addAppRouteValue;
    bool batchAdd = false;
    bool appPicker = false;
    bool ignoredAppsPicker = false;
};

} // namespace velmor
