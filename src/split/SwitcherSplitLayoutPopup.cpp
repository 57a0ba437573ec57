#include "split/SwitcherSplitLayoutPopup.h"

#include "platform/system/OperatingSystemVersion.h"
#include "platform/system/System.h"
#include "split/SwitcherSplitQuickKey.h"
#include "switcher-views/SwitcherGlassBackground.h"
#include "switcher-views/SwitcherPageDotsView.h"
#include "switcher-views/SwitcherTheme.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/AuroraBlobs.h"
#include "ui-kit/Color.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PaintScale.h"
#include "ui-kit/PanelTheme.h"
#include "ui-kit/ViewAppearance.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cassert>

namespace velmor {

namespace {

// The groups' layouts in the order their tiles are laid out.
constexpr int kGroupOfKind[] = {0, 0, 1, 1, 2, 2, 2, 2, 3};

QColor mixColors(const QColor& a, const QColor& b, double t)
{
    if (t <= 0) return a;
    if (t >= 1) return b;
    const auto mix = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

} // namespace

SwitcherSplitLayoutPopup::SwitcherSplitLayoutPopup(bool glassEnabled, bool highTransparency, screens::Appearance colorScheme,
                                                   QSizeF size, std::shared_ptr<SplitLayoutSelection> selection,
                                                   SelectionAnimation selectionAnimation, QWidget* parent)
    : QWidget(parent), glass(glassEnabled), highlyTransparent(highTransparency), scheme(colorScheme), fixed(size),
      observed(std::move(selection)), animation(selectionAnimation)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(size.toSize());
    // The scheme is the popup's own: the system colours and the blobs inside follow it.
    setForcedAppearance(*this, colorScheme);
    blobs = new AuroraBlobs(kBlobSide, kBlobBlur, this);
    blobs->setGeometry(rect());
    blobs->hide();
    themeObservation = defaults::Observation(defaults::observe(kPanelBackgroundKey, [this] { update(); }));
    if (observed) {
        highlightTarget = observed->kind();
        connect(observed.get(), &SplitLayoutSelection::kindChanged, this, [this] { kindChanged(); });
    }
    highlightFrom[size_t(highlightTarget)] = 1;
}

SwitcherSplitLayoutPopup::~SwitcherSplitLayoutPopup() = default;

SwitcherSplitLayoutPopup::Colors SwitcherSplitLayoutPopup::colors(screens::Appearance colorScheme,
                                                                  const std::optional<QString>& selectionColor,
                                                                  const std::optional<QString>& titleColor)
{
    const SwitcherTheme& theme = SwitcherTheme::forScheme(colorScheme);
    const bool dark = colorScheme == screens::Appearance::dark;
    Colors c{SwitcherPageDotsView::currentDotColor(colorScheme, selectionColor), theme.selectedFill, theme.text};
    if (selectionColor)
        if (const std::optional<Color> custom = Color::fromHex(*selectionColor))
            c.selectionFill = withOpacity(custom->qColor(), dark ? 0.22 : 0.16);
    if (titleColor)
        if (const std::optional<Color> custom = Color::fromHex(*titleColor)) c.title = custom->qColor();
    return c;
}

SwitcherSplitLayoutPopup::Colors SwitcherSplitLayoutPopup::currentColors() const
{
    return colors(scheme, defaults::string(QStringLiteral("switcher.selectionColor")),
                  defaults::string(QStringLiteral("switcher.titleColor")));
}

QColor SwitcherSplitLayoutPopup::unselectedStroke(screens::Appearance colorScheme)
{
    const bool dark = colorScheme == screens::Appearance::dark;
    return withOpacity(DynamicColor::secondaryLabel().resolved(colorScheme), dark ? 0.6 : 0.5);
}

QRectF SwitcherSplitLayoutPopup::groupRect(int group, QSizeF size)
{
    const double w = (size.width() - 2 * kGridInset - kGridSpacing) / 2;
    const double h = (size.height() - 2 * kGridInset - kGridSpacing) / 2;
    const int column = group % 2, row = group / 2;
    return QRectF(kGridInset + column * (w + kGridSpacing), kGridInset + row * (h + kGridSpacing), std::max(w, 0.0),
                  std::max(h, 0.0));
}

QRectF SwitcherSplitLayoutPopup::tileRect(SplitLayoutKind kind, QSizeF size)
{
    const QRectF area = groupRect(kGroupOfKind[size_t(kind)], size).adjusted(kGroupInset, kGroupInset, -kGroupInset, -kGroupInset);
    const double halfW = std::max((area.width() - kTileSpacing) / 2, 0.0);
    const double halfH = std::max((area.height() - kTileSpacing) / 2, 0.0);
    const double x0 = area.left(), x1 = area.left() + halfW + kTileSpacing;
    const double y0 = area.top(), y1 = area.top() + halfH + kTileSpacing;
    switch (kind) {
    case SplitLayoutKind::left: return QRectF(x0, y0, halfW, area.height());
    case SplitLayoutKind::right: return QRectF(x1, y0, halfW, area.height());
    case SplitLayoutKind::top: return QRectF(x0, y0, area.width(), halfH);
    case SplitLayoutKind::bottom: return QRectF(x0, y1, area.width(), halfH);
    case SplitLayoutKind::topLeft: return QRectF(x0, y0, halfW, halfH);
    case SplitLayoutKind::topRight: return QRectF(x1, y0, halfW, halfH);
    case SplitLayoutKind::bottomLeft: return QRectF(x0, y1, halfW, halfH);
    case SplitLayoutKind::bottomRight: return QRectF(x1, y1, halfW, halfH);
    case SplitLayoutKind::maximize: return area;
    }
    return {};
}

double SwitcherSplitLayoutPopup::highlight(SplitLayoutKind kind) const
{
    const double to = kind == highlightTarget ? 1 : 0;
    if (!highlightMove) return to;
    const double p = highlightMove->valueAt(dispatch::uptime());
    return highlightFrom[size_t(kind)] + (to - highlightFrom[size_t(kind)]) * p;
}

bool SwitcherSplitLayoutPopup::isHighlightMoving() const
{
    return highlightMove && !highlightMove->isFinished(dispatch::uptime());
}

void SwitcherSplitLayoutPopup::kindChanged()
{
    if (!observed || observed->kind() == highlightTarget) return;
    // Every tile goes on from where it is now, so a change in mid-move retargets the move.
    for (const SplitLayoutKind kind : allSplitLayoutKinds()) highlightFrom[size_t(kind)] = highlight(kind);
    highlightTarget = observed->kind();
    if (animation.duration <= 0) {
        highlightMove.reset();
        moveFrames.reset();
        update();
        return;
    }
    highlightMove = screens::PropertyAnimation<double>{0, 1, dispatch::uptime(), animation.duration, animation.curve};
    if (!moveFrames)
        moveFrames = std::make_unique<dispatch::DisplayLink>(60, [this](dispatch::Seconds now) {
            update();
            if (highlightMove && highlightMove->isFinished(now)) {
                highlightMove.reset();
                moveFrames.reset();
            }
        });
    update();
}

void SwitcherSplitLayoutPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPopup(painter);
}

void SwitcherSplitLayoutPopup::paintPopup(QPainter& painter)
{
    assert(dispatch::isMainThread());
    const QRectF bounds(QPointF(0, 0), fixed);
    const Colors c = currentColors();
    const QColor unselected = unselectedStroke(scheme);
    const bool captions = isSplitQuickKeyEnabled();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    SwitcherGlassBackground background = SwitcherGlassBackground::splitPopup();
    background.glassEnabled = glass;
    background.highTransparency = highlyTransparent;
    background.paint(painter, fixed, system::osVersion(), scheme == screens::Appearance::dark);

    const QImage picture = blobs->picture(paintScale(painter));
    if (!picture.isNull()) {
        painter.save();
        painter.setClipPath(continuousRoundedRect(bounds, kCornerRadius), Qt::IntersectClip);
        painter.drawImage(QPointF(0, 0), picture);
        painter.restore();
    }

    for (int group = 0; group < 4; ++group)
        painter.strokePath(continuousRoundedRect(groupRect(group, fixed), kGroupCornerRadius), QPen(c.selectionStroke, 1));

    QFont captionFont = appFont(kCaptionPoints, QFont::DemiBold, screens::FontDesign::rounded);
    for (const SplitLayoutKind kind : allSplitLayoutKinds()) {
        const QRectF tile = tileRect(kind, fixed);
        if (tile.isEmpty()) continue;
        const double lit = highlight(kind);
        const QPainterPath shape = continuousRoundedRect(tile, kTileCornerRadius);
        painter.save();
        painter.setClipPath(shape, Qt::IntersectClip);
        if (lit > 0) painter.fillPath(shape, withOpacity(c.selectionFill, lit));
        if (captions) {
            const QString label = keyLabel(kind);
            const QFontMetricsF metrics(captionFont);
            const double width = metrics.horizontalAdvance(label);
            const double scale = width > tile.width() ? std::max(tile.width() / width, kCaptionMinimumScale) : 1.0;
            QFont font = captionFont;
            font.setPointSizeF(kCaptionPoints * scale);
            painter.setFont(font);
            painter.setPen(withOpacity(c.title, kCaptionOpacity));
            const QString shown = QFontMetricsF(font).elidedText(label, Qt::ElideRight, tile.width());
            painter.drawText(tile, Qt::AlignCenter | Qt::TextSingleLine, shown);
        }
        painter.strokePath(shape, QPen(mixColors(unselected, c.selectionStroke, lit), 1));
        painter.restore();
    }
    painter.restore();
}

} // namespace velmor
