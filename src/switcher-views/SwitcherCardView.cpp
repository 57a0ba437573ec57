#include "switcher-views/SwitcherCardView.h"

#include "platform/screens/Screens.h"

#include <QPaintEvent>
#include <QPainter>

#include <cassert>
#include <cmath>

namespace velmor {

SwitcherCardView::SwitcherCardView(SwitcherCardContent content, QWidget* parent)
    : QWidget(parent), value(std::move(content))
{
    setAttribute(Qt::WA_TranslucentBackground);
    resize(static_cast<int>(std::ceil(value.cardWidth)), static_cast<int>(std::ceil(value.cardHeight)));
    lastShown = shownImage();
    thumbnail = value.thumbnailView(lastShown).makeState();
    thumbnail->needsDisplay = [this] { repaintCard(); };
    title.startUptime = dispatch::uptime();
    observeBox();
    remeasureTitle();
}

SwitcherCardView::~SwitcherCardView() { thumbnail->needsDisplay = nullptr; }

std::optional<QImage> SwitcherCardView::shownImage() const
{
    if (value.fadeCoordinator)
        if (std::optional<QImage> live = value.fadeCoordinator->image()) return live;
    return value.image;
}

void SwitcherCardView::setContent(SwitcherCardContent content)
{
    assert(dispatch::isMainThread());
    const bool startsScrolling = content.titleScrolling && !value.titleScrolling;
    const bool boxChanged = content.fadeCoordinator != value.fadeCoordinator;
    value = std::move(content);
    resize(static_cast<int>(std::ceil(value.cardWidth)), static_cast<int>(std::ceil(value.cardHeight)));
    if (boxChanged) observeBox();
    if (startsScrolling) title.startUptime = dispatch::uptime();
    remeasureTitle();
    const std::optional<QImage> shown = shownImage();
    if (!SwitcherThumbnailImageView::sameImage(shown, lastShown)) {
        lastShown = shown;
        value.thumbnailView(shown).imageChanged(*thumbnail);
    }
    repaintCard();
}

void SwitcherCardView::observeBox()
{
    boxObservation.reset();
    if (value.fadeCoordinator) boxObservation = value.fadeCoordinator->observe([this] { liveFrameChanged(); });
}

void SwitcherCardView::liveFrameChanged()
{
    const std::optional<QImage> shown = shownImage();
    if (SwitcherThumbnailImageView::sameImage(shown, lastShown)) return;
    lastShown = shown;
    value.thumbnailView(shown).imageChanged(*thumbnail);
    repaintCard();
}

void SwitcherCardView::remeasureTitle()
{
    const SwitcherMarqueeTitle marquee = value.marqueeTitle();
    const double width = measureTitle ? measureTitle(marquee) : marquee.measuredWidth();
    if (width != title.textWidth) title.textWidth = width;
    updateTitleTimeline();
}

void SwitcherCardView::updateTitleTimeline()
{
    const bool moves = !value.isGhost && value.showsTitleRow && value.marqueeTitle().moves(title.textWidth);
    if (!moves) {
        titleLink.reset();
        titleOffsetAsked.reset();
        return;
    }
    if (titleLink) return;
    const std::optional<screens::Screen> screen = screens::mainScreen();
    titleLink = std::make_unique<dispatch::DisplayLink>(screen ? screen->maximumFramesPerSecond : 60, [this](dispatch::Seconds) {
        ++titleRepaints;
        // Through the holds at either end the title stands still, as the card's own paint drew it: a
        // repaint there would paint the same pixels again (and, under a clear panel, the glass behind
        // the row with them), a second drawing of the title on screen within the first hold.
        const double offset = value.marqueeTitle().offset(dispatch::uptime(), title);
        if (titleOffsetAsked && *titleOffsetAsked == offset) return;
        titleOffsetAsked = offset;
        update(value.titleFrame().toAlignedRect());
    });
}

void SwitcherCardView::repaintCard()
{
    ++cardRepaints;
    update();
}

void SwitcherCardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    value.thumbnailView(lastShown).appeared(*thumbnail);
    if (value.titleScrolling) title.startUptime = dispatch::uptime();
    remeasureTitle();
}

QImage SwitcherCardView::picture(double scale) const
{
    QImage bitmap(QSize(static_cast<int>(std::ceil(value.cardWidth * scale)), static_cast<int>(std::ceil(value.cardHeight * scale))),
                  QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return bitmap;
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    value.paint(painter, QPointF(0, 0), value.thumbnailView(lastShown), *thumbnail, title, dispatch::uptime());
    return bitmap;
}

void SwitcherCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double now = dispatch::uptime();
    // What this paint shows of a moving title is what its clock need not ask for again.
    if (titleLink) titleOffsetAsked = value.marqueeTitle().offset(now, title);
    // A frame of the moving title repaints its row alone: the whole card, which the painter clips to
    // the row. The plate's shadow reaches into the row, and a row drawn without it would differ from
    // the card's first paint.
    value.paint(painter, QPointF(0, 0), value.thumbnailView(lastShown), *thumbnail, title, now);
}

} // namespace velmor
