/*
 * Paints one toast from its config. The static functions pick the colours for a theme, a style and
 * the system's appearance, and paintEvent puts them together: first the rounded fill, then a
 * centred row of optional symbol and wrapped message. Nothing is cached between paints, so a
 * change of appearance shows at the next one. The text is measured with the system metrics and
 * limited by the widget's current width.
 */
#include "toasts/HUDView.h"

#include "platform/screens/Screens.h"
#include "platform/screens/SystemSymbols.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

QColor rgb(double r, double g, double b, double a = 1) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

// The system's semantic colours in light and dark appearance.
QColor systemColor(HUDStyle style, bool dark)
{
    switch (style) {
    case HUDStyle::success: return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
    case HUDStyle::info: return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case HUDStyle::warning: return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case HUDStyle::error: return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    }
    // Only a value outside the enum gets here, and it is coloured like a light-appearance info
    // toast.
    return QColor(0, 122, 255);
}

} // namespace

HUDView::HUDView(HUDConfig config, QWidget* parent) : QWidget(parent), hudConfig(std::move(config))
{
    // Leaves the corners outside the rounded fill see-through instead of painting a square behind
    // them.
    setAttribute(Qt::WA_TranslucentBackground);
    // Together with the missing focus policy, this keeps a toast from taking the keyboard away
    // from what the user is doing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

// The dark and light themes have fixed colours that ignore darkAppearance. A style outside the
// enum breaks out of the inner switch and ends at the system colour below.
QColor HUDView::accentColor(HUDStyle style, HUDMessageTheme theme, bool darkAppearance)
{
    switch (theme) {
    case HUDMessageTheme::dark:
        switch (style) {
        case HUDStyle::success: return rgb(0.188, 0.82, 0.345);
        case HUDStyle::info: return rgb(0.039, 0.518, 1.0);
        case HUDStyle::warning: return rgb(1.0, 0.624, 0.039);
        case HUDStyle::error: return rgb(1.0, 0.271, 0.227);
        }
        break;
    case HUDMessageTheme::light:
        switch (style) {
        case HUDStyle::success: return rgb(0.204, 0.78, 0.349);
        case HUDStyle::info: return rgb(0.0, 0.478, 1.0);
        case HUDStyle::warning: return rgb(1.0, 0.584, 0.0);
        case HUDStyle::error: return rgb(1.0, 0.231, 0.188);
        }
        break;
    case HUDMessageTheme::glass: return systemColor(style, darkAppearance);
    }
    return systemColor(style, darkAppearance);
}

// The fills are translucent by their own alpha, on top of which comes the window's fade: at a
// window alpha of 0.5 the dark theme's 0.82 shows as 0.41.
QColor HUDView::backgroundColor(HUDMessageTheme theme, bool darkAppearance)
{
    switch (theme) {
    case HUDMessageTheme::dark: return rgb(0.08, 0.08, 0.08, 0.82);
    case HUDMessageTheme::light: return rgb(1, 1, 1, 0.82);
    // The regular material without a blur of what lies behind: a tinted translucent fill.
    case HUDMessageTheme::glass: return darkAppearance ? rgb(0.16, 0.16, 0.17, 0.72) : rgb(0.96, 0.96, 0.97, 0.72);
    }
    return rgb(0.08, 0.08, 0.08, 0.82);
}

QColor HUDView::textColor(HUDMessageTheme theme, bool darkAppearance)
{
    switch (theme) {
    case HUDMessageTheme::dark: return Qt::white;
    case HUDMessageTheme::light: return rgb(0, 0, 0, 0.85);
    case HUDMessageTheme::glass: return darkAppearance ? rgb(1, 1, 1, 0.85) : rgb(0, 0, 0, 0.85);
    }
    return Qt::white;
}

std::optional<QChar> HUDView::symbolGlyph(const QString& name) { return screens::SystemSymbols::glyph(name); }

// Measures before it draws, because the row can only be centred once its width is known. The
// natural text width is rounded up, so that a message measuring 120.3 gets 121 and its last word
// does not wrap for want of a fraction.
void HUDView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The glass theme follows the system's appearance as it is when the toast is drawn.
    const bool dark = screens::effectiveAppearance() == screens::Appearance::dark;
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), HUDLayout::kCornerRadius, HUDLayout::kCornerRadius);
    painter.fillPath(background, backgroundColor(hudConfig.theme, dark));

    const HUDLayout::Metrics metrics = HUDLayout::Metrics::system();
    // The message takes its natural width up to what the panel leaves it.
    const double textWidth = std::min(HUDLayout::textWidth(hudConfig, width(), metrics),
                                      std::ceil(metrics.singleLineWidth(hudConfig.message)));
    // Measured at the final text width, as a narrower column wraps into more lines and grows
    // taller.
    const double textHeight = metrics.wrappedHeight(hudConfig.message, textWidth);
    // The row is centred horizontally and vertically, as a stack inside the panel is.
    double rowWidth = textWidth;
    // Must add the same amount that x moves by after the symbol, or the row would sit off centre.
    if (hudConfig.hasSymbol()) rowWidth += metrics.symbolWidth + HUDLayout::kSpacing;
    // A row of 208 in a panel 300 wide starts at (300 - 208) / 2 = 46.
    double x = (width() - rowWidth) / 2;

    if (hudConfig.hasSymbol()) {
        // A name without a glyph draws nothing, yet x still moves past its place below.
        if (auto glyph = symbolGlyph(*hudConfig.systemImage)) {
            painter.setFont(HUDLayout::symbolFont());
            painter.setPen(accentColor(hudConfig.style, hudConfig.theme, dark));
            painter.drawText(QRectF(x, (height() - metrics.symbolHeight) / 2, metrics.symbolWidth, metrics.symbolHeight),
                             Qt::AlignCenter, QString(*glyph));
        }
        x += metrics.symbolWidth + HUDLayout::kSpacing;
    }
    painter.setFont(HUDLayout::messageFont());
    painter.setPen(textColor(hudConfig.theme, dark));
    // The rectangle has the measured height and is centred itself, so one line and several lines
    // both sit in the middle of the panel.
    painter.drawText(QRectF(x, (height() - textHeight) / 2, textWidth, textHeight), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter,
                     hudConfig.message);
}

} // namespace velmor
