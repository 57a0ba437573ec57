// The tutorial's minimize lesson taken with the keys: the tutorial app's hot key held opens the
// switcher over its windows, the minimize key lights its cap in the bubble, and the screen shows the
// bubble under the status item over the open panel. Letting go confirms the lesson.

#include "launcher/DockAppStore.h"
#include "launcher/DockLaunchHotkeyManager.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/screens/Screen.h"
#include "platform/screens/Screens.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "platform/workspace/Workspace.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher-views/SwitcherPanel.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "tour/TutorialTourApps.h"
#include "tutorial/FirstLaunchHintController.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/FirstLaunchHintView.h"
#include "tutorial/KeyablePanel.h"

#include <QLabel>
#include <QPainter>

namespace velmor::tour {

namespace {

constexpr events::KeyCode kTutorialStepsGrave = 50;

// The main screen with the switcher panel and the bubble at their frames (screen coordinates, y up).
QImage lessonOnScreen(const platform::ScreenRect& screen, AppWindowSwitcher& switcher, FirstLaunchHintController& tutorial)
{
    QImage image(int(screen.width), int(screen.height), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient backdrop(0, 0, image.width(), image.height());
    backdrop.setColorAt(0, QColor(196, 214, 236));
    backdrop.setColorAt(1, QColor(236, 212, 200));
    p.fillRect(image.rect(), backdrop);
    p.fillRect(QRectF(0, 0, screen.width, 25), QColor(240, 240, 240, 230));
    auto place = [&](const platform::ScreenRect& r) { return QPointF(r.x - screen.x, screen.maxY() - r.maxY()); };
    if (switcher.switcherWindow()) p.drawImage(place(switcher.switcherWindow()->window().frame()), switcher.switcherWindow()->render(1.0));
    p.drawImage(place(tutorial.panel()->panel().frame()), tutorial.view()->grab().toImage());
    return image;
}

bool saveLesson(TourContext& tour, const QString& name)
{
    FirstLaunchHintController& controller = FirstLaunchHintController::shared();
    const std::optional<screens::Screen> screen = screens::mainScreen();
    if (!screen || !controller.panel() || !controller.view()) return false;
    QLabel sheet;
    sheet.setPixmap(QPixmap::fromImage(lessonOnScreen(screen->frame, AppWindowSwitcher::shared(), controller)));
    sheet.resize(sheet.pixmap().size());
    return tour.saveScreenshot(sheet, name);
}

const TourStepRegistrar tutorialStepsStep(730, QStringLiteral("tutorial-steps"), [](TourContext& tour) {
    FirstLaunchHintController& controller = FirstLaunchHintController::shared();
    DockApp mail = tutorialTourMailApp();
    for (const DockApp& app : DockAppStore::shared().apps)
        if (app.hasHotkey() && app.bundleID == mail.bundleID) mail = app;
    tour.desktop().setTrusted(true).setScreenRecording(true);
    // Earlier steps may have left Mail one window: a second one makes the hot key open the panel.
    tour.desktop().openWindow({.wid = 1009, .pid = 501, .title = QStringLiteral("草稿"), .frame = {260, 140, 760, 520}});
    // The launcher's wiring of Mail's hot key also has the window monitor watch Mail.
    DockLaunchHotkeyManager::shared().registerAll({mail});
    tour.environment().fastForwardBy(0.5);
    controller.present({mail}, mail);
    tour.environment().fastForwardBy(0.3);
    // The tour sets the steps itself; the panel follows as it does when the controller moves on.
    controller.selection()->setStep(FirstLaunchStep::switchApp);
    controller.requestRelayout();
    controller.selection()->setMainKeyPressed(true);
    tour.environment().fastForwardBy(0.5);
    if (!saveLesson(tour, QStringLiteral("tutorial-steps-switch"))) return tour.fail();
    controller.selection()->setMainKeyPressed(false);
    controller.selection()->setStep(FirstLaunchStep::minimize);
    controller.requestRelayout();

    // The minimize lesson with the keys: the hot key held opens the panel, ` lights its cap.
    sim::EventsBackend& keys = tour.desktop().events();
    keys.pressModifiers(mail.modifiers);
    keys.keyDown(mail.keyCode);
    tour.environment().fastForwardBy(0.6);
    keys.keyDown(kTutorialStepsGrave);
    keys.keyUp(kTutorialStepsGrave);
    tour.environment().fastForwardBy(0.1);
    if (!AppWindowSwitcher::shared().switcherWindow() || !controller.selection()->isMinimizeKeyPressed()) {
        qWarning("tutorial-steps: panel=%d minimizeKey=%d phase=%d active=%d", bool(AppWindowSwitcher::shared().switcherWindow()),
                 controller.selection()->isMinimizeKeyPressed(), controller.minimizePhase().has_value(),
                 workspace::own::isActive());
        return tour.fail();
    }
    if (!saveLesson(tour, QStringLiteral("tutorial-steps"))) return tour.fail();

    // Letting go confirms the minimize: the close lesson follows, then the completed bubble.
    keys.keyUp(mail.keyCode);
    keys.releaseModifiers(mail.modifiers);
    tour.environment().fastForwardBy(2.0);
    if (controller.selection()->step() != FirstLaunchStep::close || !saveLesson(tour, QStringLiteral("tutorial-steps-close")))
        return tour.fail();
    controller.completeStep(FirstLaunchHintController::StepCause::keys);
    tour.environment().fastForwardBy(0.5);
    if (!saveLesson(tour, QStringLiteral("tutorial-steps-done"))) return tour.fail();
    controller.openMainWindow();
    tour.environment().fastForwardBy(0.5);
});

} // namespace

} // namespace velmor::tour
