#include "ui-kit/PanelThemeGradient.h"

#include "platform/graphics/BandedFill.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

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
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // The gradient runs across the view and is the same all the way down, so one row of it can be
    // laid down every row the paint covers instead of working the gradient out again for every pixel
    // of a panel. A pixel's colour is worked out along each run of pixels the painter fills, from
    // the run's first pixel on: the row is made over the same run, where the painter only moves the
    // view by whole pixels and fills it in one rectangle, and so holds the very colours the gradient
    // gives each pixel. Anything else (a rounded corner's clip) is filled from the gradient itself.
    const QTransform& device = painter.deviceTransform();
    if (const std::optional<QRect> run = fillRun(painter)) {
        const QImage& row = gradientRow(rightToLeft, *run, int(device.dx()));
        if (!row.isNull()) {
            const QPoint shift(int(device.dx()), int(device.dy()));
            painter.save();
            painter.setBrushOrigin(run->left() - shift.x(), 0);
            graphics::fillInBands(painter, QRect(run->left() - shift.x(), 0, run->width(), height()), QBrush(row));
            painter.restore();
            return;
        }
    }
    graphics::fillInBands(painter, rect(), gradient(rightToLeft, height() / 2.0));
}

QLinearGradient PanelThemeGradient::gradient(bool rightToLeft, double y) const
{
    QLinearGradient gradient(QPointF(rightToLeft ? width() : 0, y), QPointF(rightToLeft ? 0 : width(), y));
    gradient.setStops(shown.stops);
    return gradient;
}

std::optional<QRect> PanelThemeGradient::fillRun(const QPainter& painter) const
{
    const QTransform& device = painter.deviceTransform();
    if (device.type() > QTransform::TxTranslate || device.dx() != std::round(device.dx()) ||
        device.dy() != std::round(device.dy()))
        return std::nullopt;
    QRegion area(device.mapRect(QRect(rect())));
    if (const QPaintEngine* engine = painter.paintEngine(); engine && !engine->systemClip().isEmpty())
        area &= engine->systemClip();
    if (painter.hasClipping()) area &= device.map(painter.clipRegion());
    if (area.rectCount() != 1 || area.boundingRect().left() < 0) return std::nullopt;
    return area.boundingRect();
}

const QImage& PanelThemeGradient::gradientRow(bool rightToLeft, const QRect& run, int viewX)
{
    const RowKey key{shown.stops, width(), rightToLeft, viewX, run.left(), run.width()};
    if (rowKey == key) return row;
    rowKey = key;
    row = QImage();
    // Filled over the same run of device pixels as the paint fills, with the view where it lies on
    // the device, then kept from there.
    QImage drawn(run.right() + 1, 1, QImage::Format_ARGB32_Premultiplied);
    if (drawn.isNull()) return row;
    {
        QPainter painter(&drawn);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.translate(viewX, 0);
        painter.fillRect(QRect(run.left() - viewX, 0, run.width(), 1), gradient(rightToLeft, 0));
    }
    row = drawn.copy(run.left(), 0, run.width(), 1);
    return row;
}

} // namespace velmor
