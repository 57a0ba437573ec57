#pragma once
// The ring of the radial split popup, 168 × 168 points: a frosted band between radii 32 and 76 with
// the panel theme's blobs in it, four sectors parted by the diagonal dividers, the chosen size's
// sector filled with the accent colour, an icon per size at radius 54 and, when an axis is chosen,
// a short white bar in place of the chosen size's icon. Everything it shows follows the observed
// selection; a change of size turns the accent wedge to its new sector on the dispatch clock. Takes
// no clicks (the ring's panel ignores the mouse). Main thread.

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/PropertyAnimation.h"
#include "split/RadialSplitSelection.h"
#include "ui-kit/PixelPicture.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>

namespace velmor {

class AuroraBlobs;

class SwitcherRadialSplitPopup : public QWidget {
public:
    static constexpr double kSide = 168;
    static constexpr double kOuterRadius = 76;
    static constexpr double kInnerRadius = 32;
    static constexpr double kIconRadius = 54;
    static constexpr double kAxisLength = 16;
    static constexpr double kBlobSide = 150;
    static constexpr double kBlobBlur = 22;

    // The view keeps the selection it observes alive, so a ring that fades out still shows it.
    explicit SwitcherRadialSplitPopup(std::shared_ptr<RadialSplitSelection> selection, QWidget* parent = nullptr);
    ~SwitcherRadialSplitPopup() override;

    RadialSplitSelection* selection() const { return observed.get(); }

    // The icon of a size: its width and height in points.
    static QSizeF iconSize(RadialSplitSize size);
    // The angle the accent wedge is drawn at now, while it turns too; none without a size.
    std::optional<double> wedgeAngle() const;
    bool isWedgeTurning() const;

    // Draws the ring into a 168-point square at the painter's origin.
    void paintRing(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sizeChanged();

    std::shared_ptr<RadialSplitSelection> observed;
    AuroraBlobs* blobs = nullptr; // hidden: the ring draws its picture clipped to the band
    PixelPicture bandPicture; // the frosted band, its blobs and the dividers, as last drawn
    std::array<PixelPicture, 4> iconPictures; // by size
    PixelPicture centrePicture; // the centre area's outline
    std::optional<RadialSplitSize> shownSize;
    double wedgeTarget = 0; // the wedge's angle once it has turned (may lie outside 0…360)
    std::optional<screens::PropertyAnimation<double>> wedgeTurn;
    std::unique_ptr<dispatch::DisplayLink> turnFrames; // repaints while the wedge turns
    defaults::Observation themeObservation;
};

} // namespace velmor
