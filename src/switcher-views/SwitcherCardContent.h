#pragma once
#include "platform/screens/Appearance.h"
#include "switcher-views/LiveThumbnailFrameBox.h"
#include "switcher-views/SwitcherMarqueeTitle.h"
#include "switcher-views/SwitcherTheme.h"
#include "switcher-views/SwitcherThumbnailImageView.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace velmor {

// One window card of the switcher panel: the thumbnail on an optional plate, the app's icon in its
// lower-left corner, three status lights in its upper-left corner (the red one carries the desktop
// number of a window on another desktop, the yellow one a bar for a minimized window and grey when
// it cannot be minimized from here, the green one the full-screen arrows), and the title below. It
// holds no state: the grid builds one per window for every render, and the close path builds one
// to take a still picture of the card. Main thread.
struct SwitcherCardContent {
    QString title;
    bool isMinimized = false;
    bool isFullscreen = false;
    std::optional<int64_t> desktopIndex; // present only for another desktop than the current one
    std::optional<QImage> image;
    std::optional<QImage> appIcon;
    double thumbWidth = 224;
    double thumbHeight = 165;
    double cardWidth = 244;
    double cardHeight = 225;
    double titleWidth = 224;
    double titleHeight = 24;
    double titleFontSize = 18;
    double titleScrollSpeed = 40;
    bool titleScrolling = false;
    bool showsTitleRow = true;
    double floatCardTopInset = 16.5;
    bool showStatusIcons = true;
    SwitcherTheme theme = SwitcherTheme::dark();
    QColor titleColor = SwitcherTheme::dark().text;
    screens::Appearance colorScheme = screens::Appearance::dark;
    bool isGhost = false;
    std::shared_ptr<LiveThumbnailFrameBox> fadeCoordinator;
    bool isAppHidden = false;
    bool showsCardPlate = true;
    bool cardShadowReduced = false;

    static constexpr double kRowSpacing = 10;
    static constexpr double kTitleRowTopInset = 16.5;
    static constexpr double kPlateRadius = 12;
    static constexpr double kIconSize = 30;
    static constexpr double kIconRadius = 7;
    static constexpr double kOverlayInset = 8;
    static constexpr double kLightSize = 14;
    static constexpr double kLightSpacing = 5;
    static constexpr double kDesktopNumberSize = 9;
    static constexpr double kDesktopNumberMinimumScale = 0.6;
    static constexpr double kSnapshotMargin = 30;

    bool isDark() const { return colorScheme == screens::Appearance::dark; }

    // --- Layout (card coordinates, origin top left) ---
    double topInset() const;
    QRectF thumbnailFrame() const;
    // Empty when no title row is drawn.
    QRectF titleFrame() const;
    QRectF iconFrame() const;
    QRectF lightFrame(int index) const; // 0 red, 1 yellow, 2 green

    // --- What is drawn ---
    double cardOpacity() const { return isAppHidden ? 0.68 : 1.0; }
    double titleOpacity() const { return isMinimized ? 0.72 : 1.0; }
    QColor thumbnailShadowColor() const;
    QColor iconShadowColor() const;

    struct Light {
        enum class Mark { none, number, bar, symbol };
        bool greyed = false;
        QColor fill;
        QColor outline;
        double outlineWidth = 0.8;
        QColor shadow;
        Mark mark = Mark::none;
        QString text; // the number, or the symbol's name
        QColor markColor;
        bool operator==(const Light&) const = default;
    };
    std::array<Light, 3> lights() const;
    // The desktop number's point size for its natural width at 9 points: shrunk to fit the light,
    // down to 0.6 of the size.
    static double desktopNumberFontSize(double naturalWidth);

    // The thumbnail view the card shows, for the picture shown now.
    SwitcherThumbnailImageView thumbnailView(const std::optional<QImage>& shownImage) const;
    SwitcherMarqueeTitle marqueeTitle() const;

    // Draws the card with its top-left corner at `origin`.
    void paint(QPainter& painter, QPointF origin, const SwitcherThumbnailImageView& thumbnail,
               const SwitcherThumbnailImageView::State& thumbnailState, const SwitcherMarqueeTitle::State& titleState,
               double uptime) const;

    // The close path's still picture: the card with a transparent margin of 30 points on every
    // side, at `scale` pixels per point; none when the bitmap cannot be made.
    std::optional<QImage> snapshotImage(double scale) const;
    // The drawing step handed to the renderer: saves the context, scales it by `scale`, lets
    // `render` draw the card in points, restores the context.
    static void drawSnapshot(QPainter& context, double scale, const std::function<void(QPainter&)>& render);

    bool operator==(const SwitcherCardContent&) const = default;

private:
    void paintLayers(QPainter& painter, QPointF origin, const SwitcherThumbnailImageView& thumbnail,
                     const SwitcherThumbnailImageView::State& thumbnailState,
                     const SwitcherMarqueeTitle::State& titleState, double uptime) const;
    void paintTitleRow(QPainter& painter, QPointF origin, const SwitcherMarqueeTitle::State& titleState, double uptime) const;
};

} // namespace velmor
