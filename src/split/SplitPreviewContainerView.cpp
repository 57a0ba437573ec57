/*
 * Stacks the split preview from child widgets: the effect view at the bottom, the blobs over it,
 * the border and hairline on top, with the shadow painted by the parent content widget beneath
 * them. makePanelContent builds that parent and its container; a resize passes from the content to
 * the container and on to the layers, which share its bounds. applyColors takes the colours at
 * construction and whenever the appearance observer fires, and the chrome reads them from the
 * container as it paints.
 */
#include "split/SplitPreviewContainerView.h"

#include "platform/screens/DrawnOutline.h"
#include "platform/screens/Screens.h"
#include "switcher-views/SwitcherShadowCache.h"
#include "ui-kit/AuroraBlobs.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PaintScale.h"
#include "ui-kit/TintAwareVisualEffectView.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace velmor {

namespace {

// The blobs clipped to the container's rounded corners.
class PreviewBlobs final : public AuroraBlobs {
public:
    PreviewBlobs(double radius, QWidget* parent)
        : AuroraBlobs(SplitPreviewContainerView::kBlobSide, SplitPreviewContainerView::kBlobBlur, parent), radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QImage image = picture(paintScale(painter));
        // Without a picture this layer paints nothing and the material below shows alone.
        if (image.isNull()) return;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(continuousRoundedRect(QRectF(rect()), radius));
        painter.drawImage(QPointF(0, 0), image);
    }

private:
    double radius;
};

// The border and the hairline, above everything else of the container.
class PreviewChrome final : public QWidget {
public:
    explicit PreviewChrome(SplitPreviewContainerView& container) : QWidget(&container), container(container)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = SplitPreviewContainerView::kBorderWidth;
        painter.strokePath(continuousRoundedBorder(QRectF(rect()), container.radius(), w), QPen(container.borderColor(), w));
        // Drawn after the border, so the hairline stays on top where the two meet.
        painter.strokePath(container.hairlinePath(), QPen(container.hairlineColor(), SplitPreviewContainerView::kHairlineWidth));
    }

private:
    // The chrome is this container's child, so the reference stays valid for each paint.
    SplitPreviewContainerView& container;
};

// The panel's content: room for the shadow around the container.
class PreviewPanelContent final : public QWidget {
public:
    PreviewPanelContent(double radius, double margin) : margin(margin)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        container = new SplitPreviewContainerView(radius, this);
    }

    SplitPreviewContainerView* container = nullptr;

    // The container keeps the margin on every side as the panel resizes.
    void layoutContainer()
    {
        // With a margin of 24, a content 648 wide leaves 600 for the container. Fractions are cut:
        // a margin of 10.5 takes 21 off the size and puts the container at 10, leaving 11 on the
        // far side.
        const QSize inner = size() - QSize(int(2 * margin), int(2 * margin));
        // A content smaller than its two margins would give a negative size; the container gets 0
        // in that direction instead.
        container->setGeometry(QRect(QPoint(int(margin), int(margin)), inner.expandedTo(QSize(0, 0))));
        container->layoutLayers();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        layoutContainer();
        QWidget::resizeEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        if (container->width() <= 0 || container->height() <= 0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shadow path is in the container's coordinates, so the painter's origin moves to the
        // container's corner.
        painter.translate(container->pos());
        SwitcherShadowCache::draw(painter, container->shadowPath(), QStringLiteral("splitPreview"),
                                  SplitPreviewContainerView::kShadowRadius, QPointF(0, 0),
                                  QColor::fromRgbF(0, 0, 0, float(SplitPreviewContainerView::kShadowOpacity)));
    }

private:
    double margin;
};

} // namespace

SplitPreviewContainerView::SplitPreviewContainerView(double radius, QWidget* parent) : QWidget(parent), cornerRadius(radius)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The order of creation is the stacking order, since Qt puts later siblings on top: the chrome
    // has to come last.
    effect = new TintAwareVisualEffectView(this);
    effect->material = screens::VisualEffectMaterial::hudWindow;
    effect->blendingMode = screens::VisualEffectBlendingMode::behindWindow;
    effect->state = screens::VisualEffectState::active;
    effect->cornerRadius = radius;
    theme = new PreviewBlobs(radius, this);
    chrome = new PreviewChrome(*this);
    // applyColors updates the chrome, so the observer and the first call both come after it is
    // made.
    new AppearanceObserver(*this, [this] { applyColors(); });
    applyColors();
}

SplitPreviewContainerView::~SplitPreviewContainerView() = default;

std::unique_ptr<QWidget> SplitPreviewContainerView::makePanelContent(double radius, double margin, QSizeF size)
{
    auto content = std::make_unique<PreviewPanelContent>(radius, margin);
    resizePanelContent(*content, size);
    // The rectangle itself; its soft shadow around it is no part of what a window cut to it shows.
    screens::setDrawnOutline(*content, [container = content->container, radius] {
        // The geometry is read at each call, so the outline follows later resizes; it is in the
        // content's coordinates, with the margin included.
        return screens::outlineOf(continuousRoundedRect(QRectF(container->geometry()), radius));
    });
    return content;
}

void SplitPreviewContainerView::resizePanelContent(QWidget& content, QSizeF size)
{
    // The size is rounded to whole points: 300.6 becomes 301.
    content.resize(size.toSize());
    // Content of another type takes the size and nothing more.
    if (auto* preview = dynamic_cast<PreviewPanelContent*>(&content)) preview->layoutContainer();
}

SplitPreviewContainerView* SplitPreviewContainerView::containerIn(QWidget& content)
{
    // Gives null for content that has no container as a direct child.
    return content.findChild<SplitPreviewContainerView*>(QString(), Qt::FindDirectChildrenOnly);
}

QPainterPath SplitPreviewContainerView::hairlinePath() const
{
    // The corner radius shrinks with the inset, from 12 to 10, and stops at 0. A container at most
    // 4 points wide or tall leaves no inset rectangle, so the path is empty.
    const QRectF inset = QRectF(rect()).adjusted(kHairlineInset, kHairlineInset, -kHairlineInset, -kHairlineInset);
    QPainterPath path;
    if (inset.isEmpty()) return path;
    // The line's centre on the inset rectangle.
    path.addRoundedRect(inset, std::max(cornerRadius - kHairlineInset, 0.0), std::max(cornerRadius - kHairlineInset, 0.0));
    return path;
}

QPainterPath SplitPreviewContainerView::shadowPath() const { return continuousRoundedRect(QRectF(rect()), cornerRadius); }

void SplitPreviewContainerView::applyColors()
{
    const screens::Appearance appearance = effectiveAppearance(*this);
    border = screens::accentColor();
    hairline = DynamicColor::quaternaryLabel().resolved(appearance);
    chrome->update();
}

void SplitPreviewContainerView::layoutLayers()
{
    const QRect bounds = rect();
    effect->setGeometry(bounds);
    theme->setGeometry(bounds);
    chrome->setGeometry(bounds);
}

void SplitPreviewContainerView::resizeEvent(QResizeEvent* event)
{
    layoutLayers();
    QWidget::resizeEvent(event);
}

} // namespace velmor
