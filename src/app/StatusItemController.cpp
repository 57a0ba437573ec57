/*
 * Puts an item in the status bar and connects its click and menu to the owner's callbacks.
 * install() builds the item and, the first time, subscribes to language changes, which replace the
 * menu and tooltip of the item already shown. Opening and hiding go out through onClick and
 * onHide, read at the moment of the click, so they may be set or changed after installation.
 * Quitting is settled here, by a modal question.
 */
#include "app/StatusItemController.h"

#include "platform/Diagnostics.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Alert.h"
#include "platform/workspace/OwnIcon.h"
#include "platform/workspace/Workspace.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"

namespace velmor {

namespace {

constexpr int kIconSide = 18;
// Drawn for a status bar at twice the density: sharp there, and only shrunk on a plain one.
constexpr int kIconScale = 2;

} // namespace

StatusItemController::StatusItemController() = default;
StatusItemController::~StatusItemController() = default;

void StatusItemController::install()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    if (statusItem) return;
    auto item = std::make_unique<screens::StatusItem>();
    item->setMenu(makeMenu());
    item->setAction([this] { showMainWindowClicked(); });
    if (item->hasButton()) {
        item->setImage(makeIcon(), true);
        item->setToolTip(L(QStringLiteral("Velmor")));
    }
    // Stored only when fully set up, so statusItem is either empty or a complete item.
    statusItem = std::move(item);
    // The subscription outlives a removed item, so a later install() must not connect again: each
    // language change would then rebuild the menu twice.
    if (!languageWatch) {
        languageWatch = std::make_unique<QObject>();
        // The watch object is the connection's context: destroying it disconnects the lambda,
        // which must not run after this controller is gone.
        QObject::connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, languageWatch.get(),
                         [this] { relocalize(); });
    }
}

void StatusItemController::relocalize()
{
    // The language can change after the owner has removed the item, while the subscription is
    // still alive.
    if (!statusItem) return;
    // The titles were translated when the menu was built and do not change by themselves, so the
    // whole menu is made anew.
    statusItem->setMenu(makeMenu());
    if (statusItem->hasButton()) statusItem->setToolTip(L(QStringLiteral("Velmor")));
}

// The actions capture this controller, so a menu made here must not be used after it is destroyed.
// The Chinese texts are what L() is given to look up.
std::vector<screens::MenuItem> StatusItemController::makeMenu()
{
    std::vector<screens::MenuItem> menu;
    screens::MenuItem open;
    open.title = L(QStringLiteral("打开"));
    open.action = [this] { showMainWindowClicked(); };
    menu.push_back(open);
    screens::MenuItem hide;
    hide.title = L(QStringLiteral("隐藏"));
    hide.keyEquivalent = QStringLiteral("h");
    hide.action = [this] { hideClicked(); };
    menu.push_back(hide);
    menu.push_back(screens::MenuItem::separator());
    screens::MenuItem quit;
    quit.title = L(QStringLiteral("退出"));
    quit.keyEquivalent = QStringLiteral("q");
    quit.action = [this] { quitClicked(); };
    menu.push_back(quit);
    return menu;
}

QImage StatusItemController::makeIcon()
{
    QImage glyph = workspace::own::statusBarGlyph(kIconSide * kIconScale);
    // The glyph is 18 × 2 = 36 pixels wide; the ratio makes Qt treat it as 18 points instead of
    // 36.
    glyph.setDevicePixelRatio(kIconScale);
    return glyph;
}

void StatusItemController::showMainWindowClicked()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    if (onClick) onClick();
}

void StatusItemController::hideClicked()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    if (onHide) onHide();
}

void StatusItemController::confirmQuit()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    screens::Alert alert;
    alert.setAlertStyle(screens::AlertStyle::warning);
    alert.setMessageText(L(QStringLiteral("退出")));
    alert.setInformativeText(L(QStringLiteral("确定要退出 Velmor 吗？")));
    alert.setShowsApplicationIcon(true);
    // The order of the two calls matters, since the first button added becomes the default. The
    // returned values serve to set the keys and to recognise the answer.
    const int quit = alert.addButton(L(QStringLiteral("退出")));
    const int cancel = alert.addButton(L(QStringLiteral("取消")));
    // Return cancels: the quit button loses the default that the first button gets.
    alert.setKeyEquivalent(cancel, QStringLiteral("\r"));
    alert.setKeyEquivalent(quit, QString());
    // The modal result counts from kAlertFirstButtonReturn, so the button's value is added before
    // comparing; any other answer leaves the process running.
    if (alert.runModal() == screens::kAlertFirstButtonReturn + quit) workspace::own::terminate();
}

} // namespace velmor
