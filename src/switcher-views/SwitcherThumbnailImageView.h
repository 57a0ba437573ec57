#pragma once
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/PropertyAnimation.h"
#include "switcher-views/LiveThumbnailFrameBox.h"
#include "switcher-views/SwitcherPictureCache.h"

#include <QColor>
#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace velmor {

// The thumbnail inside a card. When a card first gets a picture, the picture cross-fades in over
// what it showed before; every later picture replaces it at once, so live frames arriving many
// times a second cost only a swap. The once-per-window memory is the window's live-frame box
// (`sourceFadeClaimed`), so rebuilding the grid never fades a card again; a view without a box
// remembers only its own fade. Main thread.
struct SwitcherThumbnailImageView {
    std::optional<QImage> image;
    double thumbWidth = 0;
    double thumbHeight = 0;
    std::shared_ptr<LiveThumbnailFrameBox> fadeCoordinator;
    QColor placeholderColor;

    static constexpr double kFadeDuration = 0.2;
    static constexpr double kFadeEndDelay = 0.22; // the outgoing layer goes then
    static constexpr double kCornerRadius = 12;

    // The view's own state, kept while it stays at its place; shared with the delayed end of a fade.
    class State : public std::enable_shared_from_this<State> {
    public:
        std::optional<QImage> displayedImage; // the incoming (top) picture; none: the placeholder
        std::optional<QImage> outgoingImage;
        bool showsOutgoingPlaceholder = false;
        double incomingOpacity = 1.0; // the value the incoming layer goes to
        bool didPerformSourceFade = false;
        int transitionGeneration = 0;
        std::optional<screens::AlphaAnimation> incomingAnimation; // while fading in

        // The host repaints the view when this is called (each frame of a fade, its end).
        std::function<void()> needsDisplay;
        // The pictures shown lately that had to be stretched to the card, cut to the rounded shape.
        mutable SwitcherPictureCache pictures{3, qint64(32) << 20};

        // The incoming layer's opacity at an uptime.
        double incomingOpacityAt(double uptime) const;
        bool isFading() const { return outgoingImage.has_value() || showsOutgoingPlaceholder; }
        // Fades `to` in over `from` (either may be none).
        void crossFade(std::optional<QImage> to, std::optional<QImage> from);

    private:
        void endFade(int generation);
        void fadeFrame();
        std::unique_ptr<dispatch::DisplayLink> fadeLink; // repaints while the opacity moves
    };

    // The state a new view starts with: showing `image`.
    std::shared_ptr<State> makeState() const;
    // The picture changed (a different image object) to this view's `image`.
    void imageChanged(State& state) const;
    // The view appeared on screen.
    void appeared(State& state) const;

    // Draws the view into `frame` (thumbWidth × thumbHeight), clipped to its rounded shape.
    void paint(QPainter& painter, const QRectF& frame, const State& state, double uptime) const;
    // The device pixels `paint` covers with opaque pixels of the picture at full opacity: what lies
    // under them is never seen. None where that is not so, or not known at once.
    std::optional<QRect> opaquePixels(const QPainter& painter, const QRectF& frame, const State& state, double uptime) const;
    // The placeholder alone: the "photo" symbol over "无预览".
    static void paintPlaceholder(QPainter& painter, const QRectF& frame, const QColor& color);
    // The part of `frame` the placeholder draws into, its corner a whole number of points from the
    // frame's: kept as a picture, it lands on the same pixel phase as the whole frame would.
    static QRectF placeholderBounds(const QRectF& frame);

    // Whether two pictures are the same image object.
    static bool sameImage(const std::optional<QImage>& a, const std::optional<QImage>& b);
};

} // namespace velmor
