/*
 * Builds and paints the tutorial bubble. The constructor fixes the light look and lays the content
 * out inside the outer padding; painting then works in the coordinates of the body, the view less
 * that padding, and stacks shadow, white fill, theme gradient and border along one outline. The
 * gradient is a hidden child that is sized here and painted by hand.
 */
#include "tutorial/FirstLaunchHintView.h"

#include "switcher-views/SwitcherShadowCache.h"
#include "tutorial/HintPalette.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PanelThemeGradient.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace velmor {

namespace {

constexpr double kBubbleBorderWidth = 0.5;

// The bubble's own palette: the light one, whatever the system shows.
QPalette lightBubblePalette(QPalette palette)
{
    // Resolved for light explicitly, so the text stays readable on the white base when the system
    // is dark. Roles not set here keep the incoming palette's colours.
    const QColor label = DynamicColor::label().resolved(screens::Appearance::light);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, label);
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Button, QColor(0xF5, 0xF5, 0xF5));
    return palette;
}

} // namespace

FirstLaunchHintView::FirstLaunchHintView(std::vector<DockApp> apps, ModifierFlagsObserver& flagsObserver,
                                         FirstLaunchHintSelection& selection, double contentWidth, double arrowCenter,
                                         FirstLaunchHintContent::Actions actions, QWidget* parent)
    : QWidget(parent), arrowCenterX(arrowCenter)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setForcedAppearance(*this, screens::Appearance::light);
    setPalette(lightBubblePalette(palette()));
    gradient = new PanelThemeGradient(this);
    gradient->hide(); // drawn by the bubble through its outline
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kOuterPadding, kOuterPadding + int(kArrowHeight), kOuterPadding, kOuterPadding);
    hintContent = new FirstLaunchHintContent(std::move(apps), flagsObserver, selection, std::move(actions), this);
    // Rounded up, since truncating would take a fraction of a point from the measured width: 300.2
    // gives 301, and with 12 of padding on both sides the view needs 325.
    hintContent->setFixedWidth(int(std::ceil(contentWidth)));
    layout->addWidget(hintContent);
}

FirstLaunchTooltipShape FirstLaunchHintView::shape() const
{
    return FirstLaunchTooltipShape{arrowCenterX, kArrowWidth, kArrowHeight, kCornerRadius, 0};
}

QRectF FirstLaunchHintView::bodyRect() const
{
    return QRectF(rect()).adjusted(kOuterPadding, kOuterPadding, -kOuterPadding, -kOuterPadding);
}

void FirstLaunchHintView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The gradient is in no layout, so its geometry has to follow the body here.
    gradient->setGeometry(bodyRect().toRect());
}

void FirstLaunchHintView::paintEvent(QPaintEvent*)
{
    const QRectF body = bodyRect();
    const QPainterPath outline = shape().path(QRectF(QPointF(0, 0), body.size()));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(body.topLeft());
    // Drawn first, so that the opaque fill covers whatever part of the shadow lies under the body.
    SwitcherShadowCache::draw(painter, outline, QStringLiteral("tutorialBubble"), 7, QPointF(0, 3),
                              QColor::fromRgbF(0, 0, 0, 0.28f));
    painter.fillPath(outline, Qt::white);
    painter.save();
    painter.setClipPath(outline);
    gradient->paintGradient(painter);
    // Ends the clip before the border is stroked; the translation to the body's corner was set
    // before the save and stays.
    painter.restore();
    QPen border(withOpacity(HintPalette::primary(screens::Appearance::light), 0.1), kBubbleBorderWidth, Qt::SolidLine,
                Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path. Moving the path in by 0.25, half the 0.5 width, keeps the
    // line within the filled outline.
    painter.drawPath(shape().inset(kBubbleBorderWidth / 2).path(QRectF(QPointF(0, 0), body.size())));
}

} // namespace velmor
