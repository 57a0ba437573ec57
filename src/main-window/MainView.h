#pragma once
#include "platform/notifications/NotificationCenter.h"

#include <QWidget>

#include <memory>

namespace velmor {

class AppRouter;
class MainWindowHost;

// The main window's root view. It owns the window's router for its whole life, hands it to every
// main window when it comes on screen, follows the interface language (layout direction), and
// presents the installed-app picker while the router asks for it. Esc and ⌘W typed into it reach
// the main window. Main thread.
//
// FIXME: this is the main view's outline: the launcher dock, the settings overlay, the dialogs and
// the pickers' own views come with the main window subsystem.
class MainView : public QWidget {
    Q_OBJECT
public:
    explicit MainView(QWidget* parent = nullptr);
    ~MainView() override;

    AppRouter& router() { return *appRouter; }
    // The window this view is the content of (its key input goes there).
    void setMainWindow(MainWindowHost* window) { hostWindow = window; }

    // The view came on screen: every main window gets this view's router.
    void didAppear();

    // The installed-app picker, shown while the router's appPickerPresented is true.
    bool isAppPickerShown() const;
    // A pick hands the app to the router's onAppPicked, then closes the picker and forgets the
    // callback; a cancel only closes and forgets.
    void pickApp(const QString& path, const QString& name, const QString& bundleIdentifier);
    void cancelAppPicker();
    // Asks for the main window to close ("velmor.mainWindowDidRequestClose", no object).
    void requestClose();

    int didShowNotificationsSeen() const { return didShowCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLanguage();

    std::unique_ptr<AppRouter> appRouter;
    MainWindowHost* hostWindow = nullptr;
    notifications::Observation didShowObservation;
    int didShowCount = 0;
};

} // namespace velmor
