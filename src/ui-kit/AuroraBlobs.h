#pragma once
// Three large, soft colour blobs in the stored panel theme's colours, blurred together: the backdrop
// of the settings page and of the split popups. The blobs never move; the picture changes only with
// the theme, the appearance (their opacity) and the size. With "none", or a text that names no
// theme, nothing is drawn, so a popup that places the blobs over its own background shows that
// background unchanged. Takes no clicks.
//
// The picture is made at a reduced scale, blurred there, laid over the backdrop colour when there is
// one, scaled up once and kept until the theme, the appearance, the size or the pixel scale changes,
// so a repaint is one copy; the last picture made is shared, so a view made again (the settings page
// opened anew) draws it without blurring. Main thread.

#include "platform/defaults/Defaults.h"
#include "platform/screens/Appearance.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PanelTheme.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmor {

class AuroraBlobs : public QWidget {
public:
    // Where the three blobs are centred, as fractions of the width and height.
    struct Anchors {
        QPointF blueAnchor{0.82, 0.0};
        QPointF cyanAnchor{0.05, 0.72};
        QPointF purpleAnchor{0.78, 1.05};
        bool operator==(const Anchors&) const = default;
    };

    AuroraBlobs(double blobSide, double blurRadius, Anchors anchors, QWidget* parent = nullptr);
    // With the default anchors.
    AuroraBlobs(double blobSide, double blurRadius, QWidget* parent = nullptr);

    // One blob of the layer: a radial gradient from `color` (at the layer's opacity) at its centre
    // to transparent at `gradientRadius`, in a square frame of `side` around `center`.
    struct Blob {
        QPointF center;
        double side = 0;
        double gradientRadius = 0;
        QColor color;
        bool operator==(const Blob&) const = default;
    };
    static double blobOpacity(screens::Appearance appearance);
    // The blobs for a theme's colours in a W × H area, bottom to top; one per colour, at most three.
    static std::vector<Blob> blobLayer(const std::vector<QColor>& colors, QSizeF size, double blobSide,
                                       const Anchors& anchors, screens::Appearance appearance);

    // The blobs it draws now; empty for "none" or a text that names no theme.
    std::vector<Blob> currentBlobs() const;
    double blobSide() const { return side; }
    double blurRadius() const { return blur; }
    const Anchors& anchors() const { return anchorPoints; }

    // An opaque colour painted under the blobs in the same picture (the page background's window
    // colour); none leaves the area transparent. Nothing is drawn without a theme either way.
    void setBackdrop(std::optional<DynamicColor> color);

    // The picture at a pixel scale (also what paintEvent draws); a null image when there is nothing
    // to draw. Made once per theme, appearance, size, scale and backdrop.
    QImage picture(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct PictureKey {
        std::vector<Blob> blobs;
        QSize size;
        double scale = 1;
        std::optional<QColor> backdrop;
        double blur = 0;
        bool operator==(const PictureKey&) const = default;
    };
    QImage render(const PictureKey& key) const;
    // Opaque while the picture covers the view: the views under it then need no repainting.
    void followOpacity();

    double side;
    double blur;
    Anchors anchorPoints;
    std::optional<DynamicColor> backdrop;
    std::optional<PictureKey> cachedKey;
    QImage cachedPicture;
    defaults::Observation themeObservation;
};

} // namespace velmor
