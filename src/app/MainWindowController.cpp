/*
 * Builds the main window and its view as a pair and keeps both at the size of the main screen's
 * visible frame. Two notifications drive it after that: a screen change refits the pair, and a
 * close request closes the panel. Closing destroys neither object, so showWindow() brings the same
 * ones back. The panel is given a plain pointer to the view, which this class owns.
 */
#include "app/MainWindowController.h"

#include "main-window/MainView.h"
#include "platform/screens/Screens.h"
#include "services/MainWindowNotifications.h"

namespace velmor {

MainWindowController::MainWindowController()
{
    const std::optional<screens::Screen> main = screens::mainScreen();
    // The window needs some frame even when no screen is present; the next show or screen change
    // that finds one replaces it.
    const platform::ScreenRect frame = main ? main->visibleFrame : kFallbackFrame;
    mainWindow = std::make_unique<MainWindow>(frame);
    view = std::make_unique<MainView>();
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->resize(int(frame.width), int(frame.height));
    mainWindow->panel().setContentView(view.get());
    view->setMainWindow(mainWindow.get());

    auto& centre = notifications::defaultCenter();
    // The handlers capture this object, so both observations are kept as members and end with it.
    screenObservation = notifications::Observation(
        centre, centre.addObserver(notifications::kApplicationDidChangeScreenParameters, [this](const auto&) {
            handleScreenChange();
        }));
    closeObservation = notifications::Observation(
        centre, centre.addObserver(kMainWindowDidRequestClose, [this](const auto&) { handleRequestClose(); }));
}

MainWindowController::~MainWindowController()
{
    // The observations end first, so that no notification reaches a handler once the window it
    // uses is gone.
    screenObservation.reset();
    closeObservation.reset();
    // The window goes before its content.
    mainWindow.reset();
    view.reset();
}

void MainWindowController::showWindow()
{
    // Fitted before it is ordered front, so the window does not appear at an outdated frame;
    // without a screen it keeps the last one.
    if (const std::optional<screens::Screen> main = screens::mainScreen()) fit(main->visibleFrame, false);
    mainWindow->panel().makeKeyAndOrderFront();
    view->didAppear();
}

void MainWindowController::close() { mainWindow->panel().close(); }

std::vector<platform::ScreenRect> MainWindowController::shownContentFrames() const
{
    const screens::Panel& panel = mainWindow->panel();
    if (!panel.isVisible()) return {};
    // The view fills the window: its top is the frame's top (y up).
    const platform::ScreenRect window = panel.frame();
    std::vector<platform::ScreenRect> frames;
    // The lower edge in the view gives the y of the result: with the window's top at 800, a
    // rectangle from 10 down to 60 gets y 740 and height 50.
    for (const QRectF& r : view->contentFrames()) frames.push_back({window.x + r.x(), window.maxY() - r.bottom(), r.width(), r.height()});
    return frames;
}

void MainWindowController::handleScreenChange()
{
    if (const std::optional<screens::Screen> main = screens::mainScreen()) fit(main->visibleFrame, true);
}

void MainWindowController::fit(const platform::ScreenRect& frame, bool display)
{
    view->resize(int(frame.width), int(frame.height));
    mainWindow->panel().setFrame(frame, display);
}

void MainWindowController::handleRequestClose() { close(); }

} // namespace velmor
