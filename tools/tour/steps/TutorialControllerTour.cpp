// The tutorial as the controller presents it at first launch: the bubble hanging below the status
// item over the top of the main screen, then dropped behind System Settings (level 0) after the
// banner's "前往设置", and finally "前往主页" giving the hot keys and the main window back.

#include "app/AppDelegate.h"
#include "launcher/DockAppStore.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/screens/Screens.h"
#include "platform/sim/Desktop.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "tour/TutorialTourApps.h"
#include "tutorial/FirstLaunchHintController.h"
#include "tutorial/FirstLaunchHintView.h"
#include "tutorial/KeyablePanel.h"

#include <QPainter>
#include <QWidget>

namespace velmor::tour {

namespace {

constexpr double kMenuBarHeight = 25;

// The top of the main screen: the menu bar with the status item, the bubble where its panel stands,
// and, when System Settings is in front, its window over the bubble.
class BubbleOnScreen : public QWidget {
public:
    BubbleOnScreen(const platform::ScreenRect& screen, const platform::ScreenRect& bubbleFrame, QImage bubble,
                   std::optional<platform::ScreenRect> button, bool settingsInFront)
        : screenFrame(screen), frame(bubbleFrame), picture(std::move(bubble)), statusButton(button), settings(settingsInFront)
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        // The page runs from the top of the screen to 60 below the bubble: with a screen top of
        // 900 and a bubble bottom of 500 it is 900 - 500 + 60 = 460 high.
        setFixedSize(int(screen.width), int(screen.maxY() - bubbleFrame.minY() + 60));
    }

protected:
    // Paint order is stacking order here: the settings window comes last so that it covers the
    // bubble.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x3A, 0x4A, 0x6B));
        p.fillRect(QRectF(0, 0, width(), kMenuBarHeight), QColor(240, 240, 240, 230));
        // Screen frames count y upwards and the painter counts it downwards, so a top edge lands
        // at top - maxY: with a screen top of 900, a frame whose maxY is 870 is drawn at y 30.
        const double top = screenFrame.maxY();
        if (statusButton) {
            p.setBrush(QColor(0x2F, 0x6B, 0xFF));
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRectF(statusButton->x, top - statusButton->maxY(), statusButton->width, statusButton->height).adjusted(3, 3, -3, -3), 4, 4);
        }
        p.drawImage(QPointF(frame.x - screenFrame.x, top - frame.maxY()), picture);
        if (settings) {
            // Starting 30 below the bubble's top at the same height, the window leaves a 30 high
            // strip of bubble visible and ends 30 below it, inside the page's extra 60.
            const QRectF window(frame.x - 120, top - frame.maxY() + 30, frame.width + 240, frame.height);
            p.setBrush(QColor(246, 246, 246));
            p.setPen(QColor(200, 200, 200));
            p.drawRoundedRect(window, 10, 10);
            p.setPen(Qt::black);
            p.drawText(window.adjusted(16, 12, -16, -12), Qt::AlignTop | Qt::AlignLeft,
                       QStringLiteral("System Settings — Privacy & Security › Screen Recording"));
        }
    }

private:
    platform::ScreenRect screenFrame;
    platform::ScreenRect frame;
    QImage picture;
    std::optional<platform::ScreenRect> statusButton;
    // Chosen by the caller, not read from the desktop.
    bool settings;
};

bool saveBubbleOnScreen(TourContext& tour, const QString& name, bool settingsInFront)
{
    FirstLaunchHintController& controller = FirstLaunchHintController::shared();
    const std::optional<screens::Screen> screen = screens::mainScreen();
    // The view, panel and screen are all dereferenced below, so a missing one ends in false before
    // anything is drawn.
    if (!controller.view() || !controller.panel() || !screen) return false;
    std::optional<platform::ScreenRect> button;
    // Without a delegate the button stays empty and the menu bar is painted without it.
    if (AppDelegate* delegate = AppDelegate::shared()) button = delegate->statusItemButtonScreenFrame();
    BubbleOnScreen page(screen->frame, controller.panel()->panel().frame(), controller.view()->grab().toImage(), button,
                        settingsInFront);
    page.show();
    return tour.saveScreenshot(page, name);
}

const TourStepRegistrar tutorialControllerStep(720, QStringLiteral("tutorial-controller"), [](TourContext& tour) {
    FirstLaunchHintController& controller = FirstLaunchHintController::shared();
    std::vector<DockApp> apps;
    for (const DockApp& app : DockAppStore::shared().apps)
        if (app.hasHotkey()) apps.push_back(app);
    // Keeps the list non-empty, which apps.front() below relies on.
    if (apps.empty()) apps.push_back(tutorialTourMailApp());
    // Screen recording is withheld before presenting, so the permission whose settings are opened
    // later really is missing.
    tour.desktop().setTrusted(true).setScreenRecording(false);
    controller.present(apps, apps.front());
    tour.environment().fastForwardBy(0.3);
    if (!saveBubbleOnScreen(tour, QStringLiteral("tutorial-controller"), false)) return tour.fail();

    controller.openPermissionSettings(AppPermission::screenRecording);
    tour.environment().fastForwardBy(0.1);
    if (!saveBubbleOnScreen(tour, QStringLiteral("tutorial-controller-behind-settings"), true)) return tour.fail();

    // Granted before leaving, so the step ends with both permissions on.
    tour.desktop().setScreenRecording(true);
    controller.openMainWindow();
    tour.environment().fastForwardBy(0.5);
});

} // namespace

} // namespace velmor::tour
