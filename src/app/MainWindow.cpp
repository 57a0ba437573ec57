/*
 * Turns the window's input into calls on its content view and decides what a cancel or close
 * command means. sendEvent() handles pointer moves and Ctrl+W itself and leaves other events to
 * the base receiver; the handlers for keys, text, wheel and pointer look the view up at each call
 * and convert positions to its coordinates. Closing is a posted notification, so the window is
 * hidden by whoever observes it, not here.
 */
#include "app/MainWindow.h"

#include "main-window/AppRouter.h"
#include "main-window/MainView.h"
#include "platform/notifications/NotificationCenter.h"
#include "services/MainWindowNotifications.h"

namespace velmor {

namespace {
screens::WindowState initialState(const platform::ScreenRect& contentRect)
{
    screens::WindowState s;
    s.styleMask = screens::kStyleFullSizeContentView;
    s.frame = contentRect;
    s.isMovable = false;
    s.isOpaque = false;
    s.hasShadow = false;
    s.collectionBehavior = screens::kCanJoinAllSpaces | screens::kFullScreenAuxiliary;
    s.hidesOnDeactivate = false;
    s.level = screens::kNormalWindowLevel;
    s.canBecomeKey = true;
    s.canBecomeMain = true;
    return s;
}
} // namespace

MainWindow::MainWindow(const platform::ScreenRect& contentRect)
    : window(QStringLiteral("mainWindow"), initialState(contentRect))
{
    window.setEventReceiver(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::requestClose()
{
    notifications::defaultCenter().post(kMainWindowDidRequestClose, platform::Value(window.windowNumber()), {}, this);
}

void MainWindow::cancelOperation()
{
    // A sheet over the settings page is the top layer: Esc closes it alone.
    if (MainView* view = contentView(); view && view->cancelOpenSheet()) return;
    // From here each branch that closes a layer returns, so one Esc removes one layer. With the
    // app picker open over the overlay, the first press closes the picker, the second the overlay,
    // and only a press that finds nothing open asks for the close.
    AppRouter* r = router();
    // Without a router there are no layers to look at, so the command goes straight to the close
    // request.
    if (!r) return requestClose();
    if (r->appPickerPresented()) {
        r->setAppPickerPresented(false);
        // The callback belongs to the pick being cancelled; left in place, it could be called for
        // a later one.
        r->onAppPicked = nullptr;
        return;
    }
    if (r->ignoredAppsPickerPresented()) {
        r->setIgnoredAppsPickerPresented(false);
        return;
    }
    if (r->overlay()) {
        // The settings overlay leaves at once, without its animation.
        r->closeOverlay();
        return;
    }
    if (r->addAppRoute()) {
        r->setAddAppRoute(std::nullopt);
        return;
    }
    if (r->batchAddPresented()) {
        r->setBatchAddPresented(false);
        return;
    }
    requestClose();
}

void MainWindow::performClose() { requestClose(); }

void MainWindow::sendEvent(const events::AppEvent& event)
{
    if (event.type == events::kEventMouseMoved) {
        if (MainView* view = contentView()) view->pointerMoved(pointInView(event));
        return;
    }
    // The close command as the desktop names it besides ⌘W.
    if (event.type == events::kEventKeyDown && event.keyCode == events::key::kW &&
        (event.modifierFlags & events::kFourModifiersMask) == events::kControlFlag)
        return performClose();
    screens::EventReceiver::sendEvent(event);
}

void MainWindow::keyDown(const events::AppEvent& event)
{
    // The view gets first refusal of every key, Return included; the default action is tried only
    // for a Return it left unhandled, and what remains goes to the base receiver.
    if (MainView* view = contentView(); view && view->keyDown(event)) return;
    if (event.keyCode == events::key::kReturn) {
        if (MainView* view = contentView(); view && view->performDefaultAction()) return;
    }
    screens::EventReceiver::keyDown(event);
}

void MainWindow::keyUp(const events::AppEvent& event)
{
    if (MainView* view = contentView()) view->keyUp(event);
}

void MainWindow::insertText(const QString& text)
{
    if (MainView* view = contentView()) view->insertText(text);
}

void MainWindow::scrollWheel(const events::AppEvent& event)
{
    if (MainView* view = contentView()) view->scrollWheel(pointInView(event), event);
}

void MainWindow::mouseDown(const events::AppEvent& event)
{
    if (MainView* view = contentView()) view->mouseDown(pointInView(event));
}

void MainWindow::mouseDragged(const events::AppEvent& event)
{
    if (MainView* view = contentView()) view->mouseDragged(pointInView(event));
}

void MainWindow::mouseUp(const events::AppEvent& event)
{
    if (MainView* view = contentView()) view->mouseUp(pointInView(event));
}

// Null when there is no content or it is not a MainView, which is why the callers test the result.
MainView* MainWindow::contentView() const { return qobject_cast<MainView*>(window.contentView()); }

// In a window 800 high, an event at y 790 lies 10 below the top edge and becomes y 10. The height
// is read at each call, so the result stays right after a refit.
QPointF MainWindow::pointInView(const events::AppEvent& event) const
{
    // The event is y-up from the window's lower-left corner; the view is y-down.
    return {event.locationInWindow.x, window.state().frame.height - event.locationInWindow.y};
}

} // namespace velmor
