#pragma once
// What the classic split popup shows: a glass card with the panel theme's blobs and four miniature
// screens in two rows (halves side by side, halves one above the other, the quarters, the whole
// screen), each divided into the tiles of its layouts. The tile of the observed selection's layout
// is highlighted; when the selection changes, the highlight moves over the selection animation (on
// the dispatch clock, retargeted from where it is when it changes again). Colours, the theme and
// the quick-key captions are read from the user defaults at every redraw. Only displays; takes no
// clicks. Main thread.

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Appearance.h"
#include "platform/screens/PropertyAnimation.h"
#include "platform/screens/TimingCurve.h"
#include "split/SplitLayoutSelection.h"
#include "ui-kit/PixelPicture.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QImage>
#include <QTransform>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

namespace velmor {

class AuroraBlobs;

class SwitcherSplitLayoutPopup : public QWidget {
public:
    static constexpr double kWidth = 246;
    static constexpr double kCornerRadius = 18;
    static constexpr double kGridInset = 12;
    static constexpr double kGridSpacing = 8;
    static constexpr double kGroupInset = 5;
    static constexpr double kTileSpacing = 5;
    static constexpr double kGroupCornerRadius = 12;
    static constexpr double kTileCornerRadius = 8;
    static constexpr double kBlobSide = 320;
    static constexpr double kBlobBlur = 32;
    static constexpr double kCaptionPoints = 11;
    static constexpr double kCaptionOpacity = 0.35;
    static constexpr double kCaptionMinimumScale = 0.7;

    struct SelectionAnimation {
        double duration = 0.25;
        screens::TimingCurve curve{0.22, 1.0, 0.47, 1.0};
    };

    SwitcherSplitLayoutPopup(bool glassEnabled, bool highTransparency, screens::Appearance colorScheme, QSizeF size,
                             std::shared_ptr<SplitLayoutSelection> selection, SelectionAnimation selectionAnimation,
                             QWidget* parent = nullptr);
    ~SwitcherSplitLayoutPopup() override;

    bool glassEnabled() const { return glass; }
    bool highTransparency() const { return highlyTransparent; }
    screens::Appearance colorScheme() const { return scheme; }
    QSizeF fixedSize() const { return fixed; }
    const SelectionAnimation& selectionAnimation() const { return animation; }
    SplitLayoutSelection* selection() const { return observed.get(); }

    // The colours of the outlines and the highlight, and of the captions.
    struct Colors {
        QColor selectionStroke;
        QColor selectionFill;
        QColor title;
        bool operator==(const Colors&) const = default;
    };
    // From stored "switcher.selectionColor" and "switcher.titleColor" texts; absent or unparsable
    // texts give the theme preset's colours.
    static Colors colors(screens::Appearance colorScheme, const std::optional<QString>& selectionColor,
                         const std::optional<QString>& titleColor);
    // With the settings read now.
    Colors currentColors() const;
    // An unselected tile's outline: the secondary colour at 0.6 (dark) or 0.5 (light).
    static QColor unselectedStroke(screens::Appearance colorScheme);

    // Where the groups and tiles lie in a popup of `size` (the groups: 0 halves side by side, 1 halves
    // one above the other, 2 quarters, 3 the whole screen).
    static QRectF groupRect(int group, QSizeF size);
    static QRectF tileRect(SplitLayoutKind kind, QSizeF size);

    // How far the tile is highlighted now, 0 … 1.
    double highlight(SplitLayoutKind kind) const;
    bool isHighlightMoving() const;

    // Draws the popup at the painter's origin.
    void paintPopup(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void kindChanged();
    // One tile: the fill, the caption (with a title colour) and the outline, inside its corners.
    static void paintTile(QPainter& p, const QRectF& tile, std::optional<QColor> fill, std::optional<QColor> stroke,
                          const QString& label, std::optional<QColor> title);

    bool glass;
    bool highlyTransparent;
    screens::Appearance scheme;
    QSizeF fixed;
    std::shared_ptr<SplitLayoutSelection> observed; // kept alive while the popup fades out
    SelectionAnimation animation;
    AuroraBlobs* blobs = nullptr; // hidden: the popup draws its picture clipped to its corners
    PixelPicture backgroundPicture; // the glass, the blobs and the group outlines, as last drawn
    std::array<PixelPicture, 9> tilePictures; // by layout kind
    // A tile's coverage at its place on the device, white on clear: its fill and its outline (both
    // inside its corners), and its caption as drawn; these stay while the highlight moves.
    struct TileLayers {
        QString look;
        QTransform placement;
        QSize pixels;
        QImage fill;
        QImage outline;
        QImage caption;
    };
    std::array<TileLayers, 9> tileLayers; // by layout kind
    std::array<double, 9> highlightFrom{};
    SplitLayoutKind highlightTarget = SplitLayoutKind::left;
    std::optional<screens::PropertyAnimation<double>> highlightMove; // 0 → 1 from highlightFrom to the target
    std::unique_ptr<dispatch::DisplayLink> moveFrames;
    defaults::Observation themeObservation;
};

} // namespace velmor
