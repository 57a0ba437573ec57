/*
 * Paints a title bubble from a shared state object: the state's signals schedule a repaint, and
 * the paint reads the state, the stored title colour and the current appearance afresh, keeping no
 * copies. The bubble's height, the arrow and the text line share the same padding and arrow
 * constants, so they must change together. Drawing happens after a translation to the bubble's
 * corner, so the arrow's centre counts from the bubble's left edge, not the view's.
 */
#include "switcher-views/SwitcherFloatTooltipView.h"

#include "platform/screens/Screens.h"
#include "platform/screens/VisualEffectView.h"
#include "platform/system/System.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherTheme.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/Color.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmor {

SwitcherFloatTooltipView::SwitcherFloatTooltipView(std::shared_ptr<FloatTooltipState> state, QWidget* parent)
    : QWidget(parent), model(std::move(state))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // fontSize, liquidGlass and highTransparency have no connection here, so a change to one of
    // them shows with the next repaint. Passing `this` as context ends the connections with the
    // view.
    const auto redraw = [this] { update(); };
    FloatTooltipState* s = model.get();
    connect(s, &FloatTooltipState::visibleChanged, this, redraw);
    connect(s, &FloatTooltipState::titleChanged, this, redraw);
    connect(s, &FloatTooltipState::dimmedChanged, this, redraw);
    connect(s, &FloatTooltipState::windowFrameChanged, this, redraw);
    connect(s, &FloatTooltipState::bubbleWidthChanged, this, redraw);
    connect(s, &FloatTooltipState::arrowCenterXChanged, this, redraw);
}

SwitcherFloatTooltipShape SwitcherFloatTooltipView::shape() const
{
    return SwitcherFloatTooltipShape{model->arrowCenterX(), 14, kArrowHeight, 10};
}

screens::Appearance SwitcherFloatTooltipView::colorScheme() const { return screens::effectiveAppearance(); }

QColor SwitcherFloatTooltipView::textColor() const
{
    // A stored colour that does not parse falls through to the theme's text colour, just as a
    // missing one does.
    if (const std::optional<QString> hex = SwitcherSettings::titleColor())
        if (const std::optional<Color> color = Color::fromHex(*hex)) return color->qColor();
    return SwitcherTheme::forScheme(colorScheme()).text;
}

bool SwitcherFloatTooltipView::drawsGlass() const { return system::supports(system::Capability::systemGlass) && model->liquidGlass; }

QRectF SwitcherFloatTooltipView::bubbleRect() const
{
    const QFontMetricsF metrics(appFont(model->fontSize, QFont::Medium));
    // Ascent 14.2 and descent 3.6 round up to an 18-point line, so the height is 18 + 12 + 8 = 38.
    const double height = std::ceil(metrics.ascent() + metrics.descent()) + 2 * kVerticalPadding + kArrowHeight;
    return QRectF((width() - model->bubbleWidth()) / 2, 0, model->bubbleWidth(), height);
}

void SwitcherFloatTooltipView::paintEvent(QPaintEvent*)
{
    const double opacity = model->viewOpacity();
    if (opacity <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    const QRectF bubble = bubbleRect();
    painter.translate(bubble.topLeft());
    const QRectF local(QPointF(), bubble.size());
    const QPainterPath path = shape().path(local);
    const bool dark = colorScheme() == screens::Appearance::dark;
    if (drawsGlass()) {
        // The system's glass: a veil over what lies behind, thinner in the clear variant, under a
        // faint white wash.
        const int veil = model->highTransparency ? (dark ? 10 : 36) : (dark ? 24 : 72);
        painter.fillPath(path, QColor(255, 255, 255, veil));
        painter.fillPath(path, QColor(255, 255, 255, int(std::lround(0.04 * 255))));
    } else {
        painter.fillPath(path, screens::VisualEffectView::fillColor(screens::VisualEffectMaterial::popover,
                                                                     colorScheme()));
    }
    const QFont font = appFont(model->fontSize, QFont::Medium);
    painter.setFont(font);
    painter.setPen(textColor());
    // Taking the paddings and the arrow off again leaves exactly the rounded line height, 18 of
    // 38. The max keeps a bubble narrower than 20 points from giving a negative width.
    const QRectF line(kHorizontalPadding, kVerticalPadding, std::max(0.0, local.width() - 2 * kHorizontalPadding),
                      local.height() - 2 * kVerticalPadding - kArrowHeight);
    const QString text = QFontMetricsF(font).elidedText(model->title(), Qt::ElideMiddle, line.width());
    painter.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace velmor
