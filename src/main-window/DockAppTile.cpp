/*
 * Shows one launcher app as a tile and keeps its icon, which arrives asynchronously. The icon
 * lives in a shared IconState that a pending load holds weakly, so replacing the state or
 * destroying the tile makes the late answer fall away. Painting starts in paintIcon, which
 * measures the badge and builds a key of what the picture depends on, and paintIconAndBadge does
 * the drawing. showMenu passes an edit to the router and a removal to the store; the tile changes
 * neither its app nor the dock by itself.
 */
#include "main-window/DockAppTile.h"

#include "launcher/DockAppStore.h"
#include "launcher/KeyDisplay.h"
#include "main-window/AppRouter.h"
#include "main-window/DockAppMenu.h"
#include "main-window/MainWindowPaint.h"
#include "platform/screens/SystemFont.h"
#include "platform/screens/SystemSymbols.h"
#include "ui-kit/AppIconView.h"
#include "ui-kit/DynamicColor.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmor {

// The base class is initialised first, so app.name is read before app is moved into dockApp.
DockAppTile::DockAppTile(DockApp app, double scale, bool showAutoBadge, AppRouter& appRouter, DockAppStore& appStore)
    : LauncherTileContainer(app.name, scale, {}), dockApp(std::move(app)), autoBadge(showAutoBadge), router(appRouter),
      store(appStore)
{
    setAction([this] { showMenu(); });
}

DockAppTile::~DockAppTile() = default;

void DockAppTile::setApp(const DockApp& app)
{
    // Compared before dockApp is overwritten. A fresh state drops the old picture and lets the
    // weak pointer of a load in flight expire.
    const bool newPath = app.path != dockApp.path;
    dockApp = app;
    setTitle(app.name);
    if (newPath) state = std::make_shared<IconState>();
}

void DockAppTile::showMenu()
{
    // Copies, so that neither callback touches the tile: a removal can take this tile out of the
    // dock while the menu's action is still running.
    const DockApp app = dockApp;
    AppRouter* r = &router;
    DockAppStore* s = &store;
    DockAppMenu::shared().show([r, app] { r->setAddAppRoute(AddAppRoute::edit(app)); },
                               [s, app] { s->remove(app); });
}

void DockAppTile::loadIcon(std::function<void()> loaded)
{
    if (state->icon) return;
    std::weak_ptr<IconState> weak = state;
    AppIconView::loadIcon(dockApp.path, std::nullopt, [weak, loaded](const QImage& image, AppIconView::IconSource) {
        const auto s = weak.lock();
        if (!s) return;
        // A null image is stored as well. It counts as an answer, so loadIcon does not ask again,
        // and painting falls back to the glyph.
        s->icon = image;
        if (loaded) loaded();
    });
}

// Without a painter this only measures. A mark 12 wide and a key 20 wide give 12 + 2 + 20 = 34 of
// content and a badge 42 wide. Left to right its right edge lies at corner.x + 2, right to left
// its left edge at corner.x - 2.
QRectF DockAppTile::paintBadge(QPainter* painter, QPointF corner, bool mark, const QString& keyDisplay, bool rightToLeft)
{
    const QFont markFont = screens::SystemSymbols::font(8, QFont::DemiBold);
    const QFont keyFont = screens::systemFont(11, QFont::DemiBold, screens::FontDesign::monospaced);
    const QString markGlyph = QString(screens::SystemSymbols::glyph(QStringLiteral("dot.radiowaves.left.and.right")).value_or(QChar()));
    const double markWidth = mark ? QFontMetricsF(markFont).horizontalAdvance(markGlyph) : 0;
    const double keyWidth = keyDisplay.isEmpty() ? 0 : QFontMetricsF(keyFont).horizontalAdvance(keyDisplay);
    const double contentWidth = markWidth + keyWidth + (mark && !keyDisplay.isEmpty() ? 2 : 0);
    double contentHeight = 0;
    if (mark) contentHeight = QFontMetricsF(markFont).height();
    if (!keyDisplay.isEmpty()) contentHeight = std::max(contentHeight, QFontMetricsF(keyFont).height());
    const QSizeF size(contentWidth + 8, contentHeight + 2);
    const double x = rightToLeft ? corner.x() - 2 : corner.x() + 2 - size.width();
    const QRectF badge(QPointF(x, corner.y() - 2), size);
    if (!painter) return badge;
    painter->save();
    QPainterPath capsule;
    const double radius = std::min(size.width(), size.height()) / 2;
    capsule.addRoundedRect(badge, radius, radius);
    painter->fillPath(capsule, mainpaint::black(0.55));
    painter->setPen(Qt::white);
    double left = badge.left() + 4;
    const QRectF inner = badge.adjusted(4, 1, -4, -1);
    // Laid out in the view's direction: the mark leads.
    const QString markText = markGlyph;
    if (rightToLeft) left = inner.right();
    // `left` is the next free edge: the left one, or the right one when running right to left. In
    // the 42-wide badge the mark takes 4 to 16 and the key 18 to 38; mirrored, the mark takes 26
    // to 38 and the key 4 to 24.
    auto place = [&](double width) {
        QRectF r(rightToLeft ? left - width : left, inner.top(), width, inner.height());
        left = rightToLeft ? left - width - 2 : left + width + 2;
        return r;
    };
    if (mark) {
        painter->setFont(markFont);
        painter->drawText(place(markWidth), Qt::AlignCenter, markText);
    }
    if (!keyDisplay.isEmpty()) {
        painter->setFont(keyFont);
        painter->drawText(place(keyWidth), Qt::AlignCenter, keyDisplay);
    }
    painter->restore();
    return badge;
}

QString DockAppTile::shownKey() const { return dockApp.hasHotkey() ? shownKeyText(dockApp.keyDisplay) : QString(); }

void DockAppTile::paintIconAndBadge(QPainter& painter, screens::Appearance appearance, bool rightToLeft) const
{
    // Drawn about the origin, so the painter must already be translated to the icon's centre. At
    // scale 0.5 the icon spans -15.5 to 15.5.
    const double side = kIconSide * scale();
    const QRectF iconRect(-side / 2, -side / 2, side, side);
    if (state->icon && !state->icon->isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(iconRect, *state->icon);
    } else if (const auto glyph = screens::SystemSymbols::glyph(QStringLiteral("app"))) {
        painter.setFont(screens::SystemSymbols::font(side * 0.7, QFont::Normal));
        painter.setPen(DynamicColor::secondaryLabel().resolved(appearance));
        painter.drawText(iconRect, Qt::AlignCenter, QString(*glyph));
    }
    const QPointF corner = rightToLeft ? iconRect.topLeft() : iconRect.topRight();
    paintBadge(&painter, corner, autoBadge, shownKey(), rightToLeft);
}

void DockAppTile::paintIcon(QPainter& painter, screens::Appearance appearance, bool rightToLeft) const
{
    // Kept as a picture: a repaint at the same place (a hover elsewhere) neither scales the icon nor
    // lays out and fills the badge again.
    const double side = kIconSide * scale();
    const QRectF iconRect(-side / 2, -side / 2, side, side);
    const QString keyDisplay = shownKey();
    // The badge reaches 2 beyond the icon's corner, so it is measured first and the picture covers
    // both rectangles.
    const QRectF badge = paintBadge(nullptr, rightToLeft ? iconRect.topLeft() : iconRect.topRight(), autoBadge, keyDisplay, rightToLeft);
    const qint64 icon = state->icon && !state->icon->isNull() ? state->icon->cacheKey() : 0;
    // Whatever alters the drawing has to be part of this key, or an outdated picture could be
    // shown. The image's cacheKey tells a newly loaded icon from the one before; 0 stands for the
    // glyph.
    const QString look = QStringLiteral("%1|%2|%3|%4|%5|%6")
                             .arg(int(appearance))
                             .arg(rightToLeft)
                             .arg(autoBadge)
                             .arg(keyDisplay)
                             .arg(icon)
                             .arg(scale());
    drawThroughPicture(painter, iconRect.united(badge), look, picture,
                                  [&](QPainter& p) { paintIconAndBadge(p, appearance, rightToLeft); });
}

} // namespace velmor
