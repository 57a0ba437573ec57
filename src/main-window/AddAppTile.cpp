/*
 * Draws the dock's plus tile and turns a click on it into the add menu. Three of the menu's
 * choices are wired here: batch add calls the callback given at construction, manual add sets a
 * route on the router, and clearing goes through a confirmation before it reaches the store.
 */
#include "main-window/AddAppTile.h"

#include "launcher/DockAppStore.h"
#include "main-window/AddAppMenu.h"
#include "main-window/AppRouter.h"
#include "main-window/DockAppTile.h"
#include "platform/screens/Alert.h"
#include "platform/screens/SystemSymbols.h"
#include "services/Localization.h"
#include "ui-kit/DynamicColor.h"

namespace velmor {

AddAppTile::AddAppTile(double scale, std::function<void()> batchAdd, AppRouter& appRouter, DockAppStore& appStore)
    : LauncherTileContainer(L(QStringLiteral("新增")), scale, {}), onBatchAdd(std::move(batchAdd)), router(appRouter),
      store(appStore)
{
    setAction([this] { showMenu(); });
}

void AddAppTile::showMenu()
{
    // The two lambdas hold the router and the store, not the tile, so a choice does not depend on
    // the tile still existing, only on those two.
    AppRouter* r = &router;
    DockAppStore* s = &store;
    AddAppMenu::shared().show(!store.apps.empty(), onBatchAdd, [r] { r->setAddAppRoute(AddAppRoute::manual()); },
                              [s] { confirmClearAll(*s); });
}

void AddAppTile::confirmClearAll(DockAppStore& store)
{
    screens::Alert alert;
    alert.setMessageText(L(QStringLiteral("全部清除")));
    alert.setInformativeText(L(QStringLiteral("确定要清除全部应用吗？")));
    alert.setAlertStyle(screens::AlertStyle::warning);
    alert.setShowsApplicationIcon(true);
    const int clear = alert.addButton(L(QStringLiteral("全部清除")));
    const int cancel = alert.addButton(L(QStringLiteral("取消")));
    // Return goes to Cancel and the clear button's key is emptied, so pressing Return does not
    // wipe the launcher.
    alert.setKeyEquivalent(cancel, QStringLiteral("\r"));
    alert.setKeyEquivalent(clear, QString());
    if (alert.runModal() == screens::kAlertFirstButtonReturn + clear) store.clearAll();
}

void AddAppTile::paintIcon(QPainter& painter, screens::Appearance appearance, bool rightToLeft) const
{
    const double side = DockAppTile::kIconSide * scale();
    // Centred on the origin, so the painter must arrive already moved to the icon's centre.
    const QRectF frame(-side / 2, -side / 2, side, side);
    if (const auto glyph = screens::SystemSymbols::glyph(QStringLiteral("plus"))) {
        painter.setFont(screens::SystemSymbols::font(28 * scale(), QFont::Medium));
        painter.setPen(DynamicColor::label().resolved(appearance));
        painter.drawText(frame, Qt::AlignCenter, QString(*glyph));
    }
    if (store.autoListenEnabled)
        DockAppTile::paintBadge(&painter, rightToLeft ? frame.topLeft() : frame.topRight(), true, QString(), rightToLeft);
}

} // namespace velmor
