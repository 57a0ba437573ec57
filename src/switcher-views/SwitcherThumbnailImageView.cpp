#include "switcher-views/SwitcherThumbnailImageView.h"

#include "platform/screens/SystemSymbols.h"
#include "services/Localization.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/ContinuousCorners.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cassert>

namespace velmor {

namespace {

constexpr screens::TimingCurve kEaseOut{0, 0, 0.58, 1};
constexpr double kPlaceholderSymbolSize = 20;
constexpr double kPlaceholderTextSize = 10;
constexpr double kPlaceholderSpacing = 8;

// A picture stretched over `frame` inside its rounded corners, made once per picture and size.
void drawStretched(QPainter& painter, const QRectF& frame, const QImage& image, double opacity,
                   SwitcherPictureCache& pictures)
{
    if (opacity <= 0 || image.isNull()) return;
    const double base = painter.opacity();
    painter.setOpacity(base * opacity);
    pictures.draw(painter, frame, {QStringLiteral("thumbnail"), {image.cacheKey(), keyValue(frame.width()), keyValue(frame.height())}},
                  [&](QPainter& p) {
                      p.setRenderHint(QPainter::SmoothPixmapTransform);
                      p.setClipPath(continuousRoundedRect(frame, SwitcherThumbnailImageView::kCornerRadius), Qt::IntersectClip);
                      p.drawImage(frame, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
                  });
    painter.setOpacity(base);
}

} // namespace

double SwitcherThumbnailImageView::State::incomingOpacityAt(double uptime) const
{
    return incomingAnimation ? incomingAnimation->valueAt(uptime) : incomingOpacity;
}

void SwitcherThumbnailImageView::State::crossFade(std::optional<QImage> to, std::optional<QImage> from)
{
    const int generation = ++transitionGeneration;
    showsOutgoingPlaceholder = !from.has_value();
    outgoingImage = std::move(from);
    displayedImage = std::move(to);
    const double now = dispatch::uptime();
    incomingAnimation = screens::AlphaAnimation{0, 1, now, kFadeDuration, kEaseOut};
    incomingOpacity = 1;
    if (!fadeLink) {
        fadeLink = std::make_unique<dispatch::DisplayLink>(60, [weak = weak_from_this()](dispatch::Seconds) {
            if (const auto self = weak.lock()) self->fadeFrame();
        });
    }
    dispatch::main().asyncAfter(kFadeEndDelay, [weak = weak_from_this(), generation] {
        if (const auto self = weak.lock()) self->endFade(generation);
    });
    if (needsDisplay) needsDisplay();
}

void SwitcherThumbnailImageView::State::fadeFrame()
{
    if (needsDisplay) needsDisplay();
    if (!incomingAnimation || incomingAnimation->isFinished(dispatch::uptime())) {
        incomingAnimation.reset();
        fadeLink.reset();
    }
}

void SwitcherThumbnailImageView::State::endFade(int generation)
{
    assert(dispatch::isMainThread());
    if (generation != transitionGeneration) return;
    outgoingImage.reset();
    showsOutgoingPlaceholder = false;
    incomingAnimation.reset();
    fadeLink.reset();
    if (needsDisplay) needsDisplay();
}

std::shared_ptr<SwitcherThumbnailImageView::State> SwitcherThumbnailImageView::makeState() const
{
    auto state = std::make_shared<State>();
    state->displayedImage = image;
    return state;
}

void SwitcherThumbnailImageView::imageChanged(State& state) const
{
    assert(dispatch::isMainThread());
    if (state.isFading()) {
        // The new picture takes the incoming layer's place; the running fade goes on.
        state.displayedImage = image;
        return;
    }
    if (!image) {
        state.displayedImage.reset();
        return;
    }
    if (fadeCoordinator) {
        if (fadeCoordinator->sourceFadeClaimed) {
            state.displayedImage = image;
            return;
        }
        fadeCoordinator->sourceFadeClaimed = true;
    } else if (state.didPerformSourceFade) {
        state.displayedImage = image;
        return;
    }
    state.didPerformSourceFade = true;
    state.crossFade(image, state.displayedImage);
}

void SwitcherThumbnailImageView::appeared(State& state) const
{
    assert(dispatch::isMainThread());
    if (!state.displayedImage || !fadeCoordinator || fadeCoordinator->sourceFadeClaimed) return;
    fadeCoordinator->sourceFadeClaimed = true;
    state.didPerformSourceFade = true;
    state.crossFade(state.displayedImage, std::nullopt);
}

void SwitcherThumbnailImageView::paint(QPainter& painter, const QRectF& frame, const State& state, double uptime) const
{
    const double incoming = state.incomingOpacityAt(uptime);
    const double base = painter.opacity();
    const auto placeholder = [&](double opacity) {
        painter.setOpacity(base * opacity);
        SwitcherPictureCache::shared().draw(
            painter, frame,
            {QStringLiteral("placeholder ") + L(QStringLiteral("无预览")), {keyValue(frame.width()), keyValue(frame.height()), keyValue(placeholderColor)}},
            [&](QPainter& p) { paintPlaceholder(p, frame, placeholderColor); });
        painter.setOpacity(base);
    };
    if (state.outgoingImage) drawStretched(painter, frame, *state.outgoingImage, 1 - incoming, state.pictures);
    else if (state.showsOutgoingPlaceholder && incoming < 1) placeholder(1 - incoming);
    if (state.displayedImage) drawStretched(painter, frame, *state.displayedImage, incoming, state.pictures);
    else placeholder(1);
}

void SwitcherThumbnailImageView::paintPlaceholder(QPainter& painter, const QRectF& frame, const QColor& color)
{
    const QString text = L(QStringLiteral("无预览"));
    const QFont textFont = appFont(kPlaceholderTextSize, QFont::Medium);
    const QFont symbolFont = screens::SystemSymbols::font(kPlaceholderSymbolSize, QFont::Medium);
    const std::optional<QChar> glyph = screens::SystemSymbols::glyph(QStringLiteral("photo"));
    const QFontMetricsF symbolMetrics(symbolFont), textMetrics(textFont);
    const double symbolHeight = glyph ? symbolMetrics.height() : 0;
    const double total = symbolHeight + (glyph ? kPlaceholderSpacing : 0) + textMetrics.height();
    double y = frame.center().y() - total / 2;
    painter.save();
    painter.setPen(color);
    if (glyph) {
        painter.setFont(symbolFont);
        painter.drawText(QRectF(frame.left(), y, frame.width(), symbolHeight), Qt::AlignCenter, QString(*glyph));
        y += symbolHeight + kPlaceholderSpacing;
    }
    painter.setFont(textFont);
    painter.drawText(QRectF(frame.left(), y, frame.width(), textMetrics.height()), Qt::AlignCenter, text);
    painter.restore();
}

bool SwitcherThumbnailImageView::sameImage(const std::optional<QImage>& a, const std::optional<QImage>& b)
{
    if (a.has_value() != b.has_value()) return false;
    return !a || a->cacheKey() == b->cacheKey();
}

} // namespace velmor
