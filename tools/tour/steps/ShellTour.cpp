// The shell's first pictures: the status menu as the status item opens it, and the main window
// (still empty: the launcher dock and the settings come with the main window subsystem).

#include "app/AppDelegate.h"
#include "main-window/MainView.h"
#include "platform/screens/Windowing.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/WindowingBackend.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <memory>

namespace velmor::tour {

namespace {

// The shell runs from the first of its steps to the last; it goes before the tour's services do.
std::unique_ptr<AppDelegate>& delegate()
{
    static std::unique_ptr<AppDelegate> d;
    return d;
}

const TourStepRegistrar mainWindowStep(200, QStringLiteral("shell-main-window"), [](TourContext& tour) {
    delegate() = std::make_unique<AppDelegate>();
    delegate()->applicationDidFinishLaunching();
    tour.environment().fastForwardBy(1.0);
    MainWindowController* controller = delegate()->mainWindowController();
    if (!controller) {
        tour.fail();
        return;
    }
    tour.saveScreenshot(*controller->contentView(), QStringLiteral("main-window"));
});

const TourStepRegistrar statusMenuStep(210, QStringLiteral("shell-status-menu"), [](TourContext& tour) {
    const auto items = tour.desktop().windowing().statusItems();
    if (items.empty()) {
        tour.fail();
    } else {
        // The status item's menu as a menu of the platform draws it.
        QMenu menu;
        const QImage& icon = items.front().image;
        menu.setTitle(items.front().toolTip);
        if (!icon.isNull()) menu.setIcon(QIcon(QPixmap::fromImage(icon)));
        for (const screens::MenuItem& item : items.front().menu) {
            if (item.isSeparator) {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(item.title);
            if (!item.keyEquivalent.isEmpty())
                action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + item.keyEquivalent.toUpper()));
        }
        menu.adjustSize();
        tour.saveScreenshot(menu, QStringLiteral("status-menu"));
    }
    delegate().reset();
});

} // namespace

} // namespace velmor::tour
