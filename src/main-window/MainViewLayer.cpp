#include "main-window/MainViewLayer.h"

#include "main-window/MainWindowPaint.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace velmor {

namespace {
// How far the heads-up material spreads what lies beneath it, in points.
constexpr double kGlassBlurRadius = 24;
} // namespace

QString MainViewLayer::name(Kind kind)
{
    switch (kind) {
    case Kind::settings: return QStringLiteral("settings");
    case Kind::addApp: return QStringLiteral("addApp");
    case Kind::batchAdd: return QStringLiteral("batchAdd");
    case Kind::appPicker: return QStringLiteral("appPicker");
    case Kind::ignoredApps: return QStringLiteral("ignoredApps");
    }
    return {};
}

MainViewLayer::Style MainViewLayer::style(Kind kind)
{
    const QColor dimmed(0, 0, 0, int(std::lround(0.12 * 255)));
    switch (kind) {
    case Kind::settings: return {dimmed, {820, 660}, 16, 0.08, false};
    case Kind::addApp: return {dimmed, {480, 330}};
    case Kind::batchAdd: return {dimmed, {460, 420}};
    // The picker lies over the add dialog's layer, which is dimmed already.
    case Kind::appPicker: return {Qt::transparent, {440, 440}};
    case Kind::ignoredApps: return {dimmed, {440, 460}};
    }
    return {};
}

MainViewLayer::MainViewLayer(Kind kind, std::function<void()> backdropClick, QWidget* parent)
    : QWidget(parent), layerKind(kind), onBackdropClick(std::move(backdropClick))
{
}

QRectF MainViewLayer::cardFrame() const
{
    const QSizeF size = style(layerKind).cardSize;
    const QPointF centre = QRectF(rect()).center();
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

void MainViewLayer::setContent(QWidget* content)
{
    delete contentView.data();
    contentView = content;
    if (!content) return;
    content->setParent(this);
    content->setGeometry(cardFrame().toRect());
    content->show();
}

void MainViewLayer::click(QPointF point)
{
    if (cardFrame().contains(point)) return;
    // The action closes this layer, which takes the layer (and its callback) away while it runs.
    const std::function<void()> action = onBackdropClick;
    if (action) action();
}

void MainViewLayer::frostBeneath()
{
    if (!style(layerKind).glassCard) return;
    beneath = mainpaint::frosted(pictureBeneath(devicePixelRatioF()), kGlassBlurRadius);
    update();
}

void MainViewLayer::resizeEvent(QResizeEvent* event)
{
    if (contentView) contentView->setGeometry(cardFrame().toRect());
    QWidget::resizeEvent(event);
}

QImage MainViewLayer::pictureBeneath(double scale) const
{
    QWidget* parent = parentWidget();
    const QRectF card = cardFrame();
    if (!parent || card.isEmpty()) return {};
    QImage picture(QSize(int(std::ceil(card.width() * scale)), int(std::ceil(card.height() * scale))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const QPoint origin = card.topLeft().toPoint();
    // The parent's children are kept bottom first: everything before this layer lies beneath it.
    for (QObject* child : parent->children()) {
        if (child == this) break;
        auto* view = qobject_cast<QWidget*>(child);
        // A view hidden on purpose is left out; one merely not on screen yet (a window drawn without
        // being shown) is drawn as it would show.
        if (!view || view->isWindow() || (view->isHidden() && view->testAttribute(Qt::WA_WState_ExplicitShowHide))) continue;
        const QRect area = QRect(origin, card.size().toSize()).intersected(view->geometry());
        if (area.isEmpty()) continue;
        // The region's corner lands at the offset given.
        view->render(&painter, area.topLeft() - origin, QRegion(area.translated(-view->pos())), QWidget::DrawChildren);
    }
    return picture;
}

void MainViewLayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Style s = style(layerKind);
    const screens::Appearance appearance = effectiveAppearance(*this);
    p.fillRect(rect(), s.backdrop);
    const QPainterPath card = mainpaint::roundedRect(cardFrame(), s.cornerRadius);
    mainpaint::softShadow(p, card, mainpaint::black(0.28), 30, QPointF(0, 12));
    if (s.glassCard) {
        if (!beneath.isNull()) {
            p.save();
            p.setClipPath(card);
            p.drawImage(cardFrame().topLeft(), beneath);
            p.restore();
        }
        mainpaint::themedGlass(p, card, appearance, layoutDirection() == Qt::RightToLeft);
    }
    else p.fillPath(card, DynamicColor::windowBackground().resolved(appearance));
    QPen border(withOpacity(DynamicColor::label().resolved(appearance), s.borderOpacity));
    border.setWidthF(0.5);
    p.setPen(border);
    p.drawPath(card);
}

} // namespace velmor
