#include "split/SwitcherRadialSplitPopup.h"

#include "platform/screens/Screens.h"
#include "platform/screens/VisualEffectView.h"
#include "split/RadialSplitShapes.h"
#include "split/SplitPopupTiming.h"
#include "ui-kit/AuroraBlobs.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PaintScale.h"
#include "ui-kit/PanelTheme.h"
#include "ui-kit/PixelPicture.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>

#include <cassert>
#include <cmath>

namespace velmor {

namespace {

constexpr double kIconCornerRadius = 2.5;
constexpr double kIconLineWidth = 1.6;
constexpr double kAxisLineWidth = 2;

// Every stroke of the ring: butt caps, mitred joins (limit 10), no dash.
QPen ringPen(const QColor& color, double width)
{
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// A circle of `diameter` about the centre, stroked inside its frame.
void strokeCircleInside(QPainter& painter, QPointF center, double diameter, const QColor& color, double width)
{
    const double r = (diameter - width) / 2;
    painter.setPen(ringPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(center, r, r);
}

} // namespace

SwitcherRadialSplitPopup::SwitcherRadialSplitPopup(std::shared_ptr<RadialSplitSelection> selection, QWidget* parent)
    : QWidget(parent), observed(std::move(selection))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(int(kSide), int(kSide));
    blobs = new AuroraBlobs(kBlobSide, kBlobBlur, this);
    blobs->setGeometry(0, 0, int(kSide), int(kSide));
    blobs->hide();
    themeObservation = defaults::Observation(defaults::observe(kPanelBackgroundKey, [this] { update(); }));
    new AppearanceObserver(*this, [this] { update(); });
    if (observed) {
        shownSize = observed->size();
        if (shownSize) wedgeTarget = sectorAngle(*shownSize);
        connect(observed.get(), &RadialSplitSelection::sizeChanged, this, [this] { sizeChanged(); });
        connect(observed.get(), &RadialSplitSelection::axisChanged, this, [this] { update(); });
    }
}

SwitcherRadialSplitPopup::~SwitcherRadialSplitPopup() = default;

QSizeF SwitcherRadialSplitPopup::iconSize(RadialSplitSize size)
{
    switch (size) {
    case RadialSplitSize::halfHeight: return {22, 11};
    case RadialSplitSize::halfWidth: return {11, 22};
    case RadialSplitSize::quarter: return {13, 13};
    case RadialSplitSize::full: return {19, 19};
    }
    return {};
}

void SwitcherRadialSplitPopup::sizeChanged()
{
    const std::optional<RadialSplitSize> size = observed ? observed->size() : std::nullopt;
    const std::optional<double> from = wedgeAngle();
    shownSize = size;
    if (!size) {
        wedgeTurn.reset();
        turnFrames.reset();
        update();
        return;
    }
    // From no size the wedge appears in place; between sizes it turns the short way round.
    double target = sectorAngle(*size);
    if (from) {
        while (target - *from > 180) target -= 360;
        while (target - *from < -180) target += 360;
    }
    wedgeTarget = target;
    if (from && *from != target) {
        wedgeTurn = screens::PropertyAnimation<double>{*from, target, dispatch::uptime(), SplitPopupTiming::kMoveDuration,
                                                       SplitPopupTiming::kMoveCurve};
        if (!turnFrames)
            turnFrames = std::make_unique<dispatch::DisplayLink>(60, [this](dispatch::Seconds now) {
                update();
                if (wedgeTurn && wedgeTurn->isFinished(now)) {
                    wedgeTurn.reset();
                    turnFrames.reset(); // a display link may be destroyed from its own handler
                }
            });
    } else {
        wedgeTurn.reset();
        turnFrames.reset();
    }
    update();
}

std::optional<double> SwitcherRadialSplitPopup::wedgeAngle() const
{
    if (!shownSize) return std::nullopt;
    const double angle = wedgeTurn ? wedgeTurn->valueAt(dispatch::uptime()) : wedgeTarget;
    return std::fmod(std::fmod(angle, 360) + 360, 360);
}

bool SwitcherRadialSplitPopup::isWedgeTurning() const { return wedgeTurn && !wedgeTurn->isFinished(dispatch::uptime()); }

void SwitcherRadialSplitPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRing(painter);
}

void SwitcherRadialSplitPopup::paintRing(QPainter& painter)
{
    assert(dispatch::isMainThread());
    const screens::Appearance appearance = effectiveAppearance(*this);
    const QRectF ring(0, 0, kSide, kSide);
    const QPointF c = ring.center();
    const QColor faint = DynamicColor::quinaryLabel().resolved(appearance);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // 1–3. The band, its blobs and the dividers change only with the appearance and the blobs'
    // picture (the theme, the scale), so they are kept as one picture of device pixels; the theme
    // is still read at every redraw, through the blobs' picture.
    const QImage picture = blobs->picture(paintScale(painter));
    const QString look = QStringLiteral("%1 %2").arg(rawValue(appearance)).arg(picture.cacheKey());
    drawThroughPicture(painter, ring, look, bandPicture, [&](QPainter& p) {
        const QPainterPath band = AnnulusShape{kOuterRadius, kInnerRadius}.path(ring);
        // 1. The frosted band with its outer and inner edges.
        p.fillPath(band, screens::VisualEffectView::fillColor(screens::VisualEffectMaterial::hudWindow, appearance));
        strokeCircleInside(p, c, 2 * kOuterRadius, faint, 1);
        strokeCircleInside(p, c, 2 * kInnerRadius, faint, 1);

        // 2. The theme's blobs, inside the band only.
        if (!picture.isNull()) {
            p.save();
            p.setClipPath(band, Qt::IntersectClip);
            p.drawImage(QPointF(0, 0), picture);
            p.restore();
        }

        // 3. The dividers.
        p.strokePath(RadialDividers{}.path(ring), ringPen(faint, 1));
    });

    // 4. The chosen size's wedge.
    const std::optional<RadialSplitSize> size = observed ? observed->size() : std::nullopt;
    const std::optional<RadialSplitAxis> axis = observed ? observed->axis() : std::nullopt;
    if (const std::optional<double> angle = size ? wedgeAngle() : std::nullopt) {
        QColor accent = screens::accentColor();
        accent.setAlphaF(1);
        painter.fillPath(RadialWedgeShape{*angle, kOuterRadius, kInnerRadius}.path(ring), accent);
    }

    // 5. The icons; the chosen one white, or hidden behind its axis bar. Each is kept as a picture
    // of its colour, so a frame of the turning wedge draws only the wedge anew.
    const QColor secondary = DynamicColor::secondaryLabel().resolved(appearance);
    for (const RadialSplitSize s : allRadialSplitSizes()) {
        const bool selected = size == s;
        if (selected && axis) continue;
        const QSizeF icon = iconSize(s);
        const QRectF frame(radialPoint(ring, sectorAngle(s), kIconRadius) - QPointF(icon.width() / 2, icon.height() / 2), icon);
        const QColor color = selected ? QColor(Qt::white) : secondary;
        drawThroughPicture(painter, frame, color.name(QColor::HexArgb), iconPictures[size_t(s)], [&](QPainter& p) {
            p.strokePath(continuousRoundedBorder(frame, kIconCornerRadius, kIconLineWidth), ringPen(color, kIconLineWidth));
        });
    }

    // 6. The axis bar in place of the chosen size's icon.
    if (size && axis)
        painter.strokePath(RadialAxisLine{sectorAngle(*size), kIconRadius, *axis == RadialSplitAxis::width, kAxisLength}.path(ring),
                           ringPen(Qt::white, kAxisLineWidth));

    // 7. The centre area's outline, above everything.
    const QRectF centre(c - QPointF(kInnerRadius, kInnerRadius), QSizeF(2 * kInnerRadius, 2 * kInnerRadius));
    drawThroughPicture(painter, centre, faint.name(QColor::HexArgb), centrePicture,
                       [&](QPainter& p) { strokeCircleInside(p, c, 2 * kInnerRadius, faint, 1); });
    painter.restore();
}

} // namespace velmor
