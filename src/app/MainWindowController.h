#pragma once
#include "app/MainWindow.h"
#include "platform/notifications/NotificationCenter.h"

#include <memory>
#include <vector>

namespace velmor {

class MainView;

// Owns the main window and its content (the main view). Refits the window to the main screen's
// visible frame on every show and on screen changes, and closes it (orders it out, keeping it) on a
// close request from anyone. Owned by the application delegate, which drops it to release the
// window. Main thread.
class MainWindowController {
public:
    MainWindowController();
    ~MainWindowController();
    MainWindowController(const MainWindowController&) = delete;
    MainWindowController& operator=(const MainWindowController&) = delete;

    MainWindow* window() { return mainWindow.get(); }
    MainView* contentView() { return view.get(); }

    // Where the shown window draws something (its view's content frames), in screen coordinates;
    // none while it is hidden.
    std::vector<platform::ScreenRect> shownContentFrames() const;

    // Refits to the main screen's visible frame (when there is one) and shows the window, key.
    void showWindow();
    void close();

    static constexpr platform::ScreenRect kFallbackFrame{0, 0, 1280, 800};

private:
    void handleScreenChange();
    void handleRequestClose();
    void fit(const platform::ScreenRect& frame, bool display);

    std::unique_ptr<MainView> view;
    std::unique_ptr<MainWindow> mainWindow;
    notifications::Observation screenObservation;
    notifications::Observation closeObservation;
};

} // namespace velmor
