/*
 * Shows one app's icon, loading it when the view is shown or its path changes while visible.
 * Loading writes the icon into a shared state object and requests a repaint; painting reads that
 * object and draws a placeholder glyph while it holds no icon.
 */
#include "ui-kit/AppIconView.h"

#include "platform/screens/Screens.h"
#include "platform/screens/SemanticColor.h"
#include "platform/screens/SystemSymbols.h"

#include <QPainter>

#include <cmath>

namespace velmor {

AppIconView::AppIconView(QString path, double size, QWidget* parent)
    : QWidget(parent), iconPath(std::move(path)), state(std::make_shared<State>())
{
    state->view = this;
    setAttribute(Qt::WA_TranslucentBackground);
    setIconSize(size);
}

void AppIconView::setPath(const QString& path)
{
    if (path == iconPath) return;
    iconPath = path;
    // A fresh state, not a cleared one: releasing the old object makes lock() fail in a callback
    // still pending for the earlier path, so its icon cannot land here.
    state = std::make_shared<State>();
    state->view = this;
    update();
    if (isVisible()) load();
}

void AppIconView::setIconSize(double size)
{
    side = size;
    const int pixels = int(std::ceil(std::max(0.0, size)));
    setFixedSize(pixels, pixels);
    update();
}

std::optional<QImage> AppIconView::icon() const { return state->icon; }

void AppIconView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
}

void AppIconView::load()
{
    if (state->icon) return;
    // On a cache hit this callback runs before loadIcon() returns, so the icon is set before
    // showEvent() ends.
    loadIcon(iconPath, std::nullopt, [weak = std::weak_ptr<State>(state)](const QImage& icon, IconSource) {
        const std::shared_ptr<State> s = weak.lock();
        if (!s) return;
        s->icon = icon;
        if (s->view) s->view->update();
    });
}

void AppIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The widget has whole-pixel sides but the icon keeps its fractional one, centred: a side of
    // 20.5 gives a 21-wide widget and a 0.25 inset.
    const QRectF frame((width() - side) / 2, (height() - side) / 2, side, side);
    if (state->icon) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frame, *state->icon);
        return;
    }
    const std::optional<QChar> glyph = screens::SystemSymbols::glyph(QStringLiteral("app"));
    if (!glyph) return;
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(screens::SystemSymbols::font(0.7 * side, QFont::Normal));
    painter.setPen(screens::semanticColor(screens::SemanticColor::secondaryLabel, screens::effectiveAppearance()));
    painter.drawText(frame, Qt::AlignCenter, QString(*glyph));
}

} // namespace velmor
