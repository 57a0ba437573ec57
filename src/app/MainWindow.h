#pragma once
#include "main-window/AppRouter.h"
#include "main-window/MainWindowHost.h"
#include "platform/screens/Panel.h"

#include <QPointF>
#include <QPointer>


namespace velmor {

class MainView;

// The main window: no title bar, frame or shadow, clear, covering the main screen's visible frame,
// on every Space and beside full-screen windows, taking key and main status. Esc dismisses the
// topmost layer of the main view through its router and, with nothing to dismiss, asks for the
// window to close ("velmor.mainWindowDidRequestClose", with the window's number as object); the
// standard close command (⌘W, and the desktop's Ctrl+W) always asks. It is the window's receiver of
// every key and of the pointer, on a real display as on the simulated desktop, and hands them to
// the main view: the view's Qt widgets never get input from Qt directly. Owned by its controller.
// Main thread.
class MainWindow final : public MainWindowHost, public screens::EventReceiver {
public:
    explicit MainWindow(const platform::ScreenRect& contentRect);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    screens::Panel& panel() { return window; }
    const screens::Panel& panel() const { return window; }
    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return true; }

    // The main view's router, handed over when the view comes on screen.
    AppRouter* router() const { return routerRef.data(); }
    void setRouter(AppRouter* router) override { routerRef = router; }

    // Esc and the standard cancel command.
    void cancelOperation() override;
    // The standard close command: asks for the close, never closes the window itself.
    void performClose() override;

    // The pointer over the window reaches the main view: moves hover the dock, a press on one of its
    // Qt controls is that control's until the release, any other click acts where it is released.
    bool takesPointer() const override { return true; }
    void sendEvent(const events::AppEvent& event) override;
    void mouseDown(const events::AppEvent& event) override;
    void mouseDragged(const events::AppEvent& event) override;
    void mouseUp(const events::AppEvent& event) override;
    // A settings sheet open over the view takes every key; the focused control of the top layer the
    // others but Esc and Return; then Return goes to the default button of the dialog on top and
    // Esc closes the top layer.
    void keyDown(const events::AppEvent& event) override;
    void keyUp(const events::AppEvent& event) override;
    // An input method's text reaches the focused search field.
    void insertText(const QString& text) override;
    // The wheel scrolls what lies under the pointer: the top layer's list or page, or the dock.
    void scrollWheel(const events::AppEvent& event) override;

private:
    MainView* contentView() const;
    QPointF pointInView(const events::AppEvent& event) const;
    void requestClose();

    screens::Panel window;
    QPointer<AppRouter> routerRef;
};

} // namespace velmor
