#include "ui-kit/PanelThemeGradient.h"

#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QLinearGradient>
#include <QPainter>

namespace velmor {

PanelThemeGradient::PanelThemeGradient(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    themeObservation = defaults::Observation(defaults::observe(kPanelBackgroundKey, [this] { refresh(); }));
    new AppearanceObserver(*this, [this] { refresh(); });
    refresh();
}

QGradientStops PanelThemeGradient::gradientStops(PanelTheme theme, double opacity)
{
    static constexpr double kLocations[] = {0, 0.52, 1.0};
    QGradientStops stops;
    const std::vector<QColor> colors = PanelThemes::gradientColors(theme);
    for (size_t i = 0; i < colors.size(); ++i)
        stops.append({i < std::size(kLocations) ? kLocations[i] : 1.0, withOpacity(colors[i], opacity)});
    return stops;
}

PanelThemeGradient::Look PanelThemeGradient::look(const QString& storedRaw, screens::Appearance appearance)
{
    Look look;
    look.theme = fromRaw<PanelTheme>(storedRaw);
    if (!look.theme || *look.theme == PanelTheme::none) return look;
    look.opacity = PanelThemes::gradientOpacity(look.theme, appearance);
    look.stops = gradientStops(*look.theme, look.opacity);
    return look;
}

void PanelThemeGradient::refresh()
{
    const Look next = look(storedPanelThemeRaw(), effectiveAppearance(*this));
    if (next == shown) return;
    shown = next;
    update();
}

void PanelThemeGradient::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGradient(painter);
}

void PanelThemeGradient::paintGradient(QPainter& painter)
{
    // An ancestor that moved under another forced appearance tells only itself; the picture is
    // always the one of now.
    shown = look(storedPanelThemeRaw(), effectiveAppearance(*this));
    if (shown.stops.isEmpty()) return;
    const double middle = height() / 2.0;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    QLinearGradient gradient(QPointF(rightToLeft ? width() : 0, middle), QPointF(rightToLeft ? 0 : width(), middle));
    gradient.setStops(shown.stops);
    painter.fillRect(rect(), gradient);
}

} // namespace velmor
