#include "app/StatusItemController.h"

#include "platform/Diagnostics.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Alert.h"
#include "platform/workspace/Workspace.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace velmor {

namespace {

constexpr double kIconSide = 18;

QImage applicationIconImage()
{
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull()) return {};
    return icon.pixmap(128, 128).toImage();
}

} // namespace

StatusItemController::StatusItemController() = default;
StatusItemController::~StatusItemController() = default;

void StatusItemController::install()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    if (statusItem) return;
    auto item = std::make_unique<screens::StatusItem>();
    item->setMenu(makeMenu());
    if (item->hasButton()) {
        item->setImage(makeIcon(applicationIconImage()));
        item->setToolTip(L(QStringLiteral("Velmor")));
    }
    statusItem = std::move(item);
    if (!languageWatch) {
        languageWatch = std::make_unique<QObject>();
        QObject::connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, languageWatch.get(),
                         [this] { relocalize(); });
    }
}

void StatusItemController::relocalize()
{
    if (!statusItem) return;
    statusItem->setMenu(makeMenu());
    if (statusItem->hasButton()) statusItem->setToolTip(L(QStringLiteral("Velmor")));
}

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

QImage StatusItemController::makeIcon(const QImage& applicationIcon)
{
    const int side = static_cast<int>(kIconSide);
    QImage image{side, side, QImage::Format_ARGB32_Premultiplied};
    image.fill(Qt::transparent);
    if (applicationIcon.isNull()) return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, kIconSide, kIconSide), kIconSide * 0.22, kIconSide * 0.22);
    p.setClipPath(clip);
    // The icon drawn 1.55 times the side and centred: the artwork's transparent margin is cut away.
    const double drawn = kIconSide * 1.55;
    const double inset = (drawn - kIconSide) / 2;
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(-inset, -inset, drawn, drawn), applicationIcon, QRectF(applicationIcon.rect()));
    return image;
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
    const int quit = alert.addButton(L(QStringLiteral("退出")));
    const int cancel = alert.addButton(L(QStringLiteral("取消")));
    // Return cancels: the quit button loses the default that the first button gets.
    alert.setKeyEquivalent(cancel, QStringLiteral("\r"));
    alert.setKeyEquivalent(quit, QString());
    if (alert.runModal() == screens::kAlertFirstButtonReturn + quit) workspace::own::terminate();
}

} // namespace velmor
