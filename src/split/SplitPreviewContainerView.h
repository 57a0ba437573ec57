#pragma once
// The split preview's rounded rectangle, exactly the frame the window would take: the heads-up
// material and the panel theme's blobs (side 1200, blur 90) clipped to its continuous corners, a
// 4-point border in the accent colour, a faint hairline 2 points inside the edge, and a soft black
// shadow around it (drawn by the panel's content view, which leaves it room). The border and the
// hairline are recoloured whenever the appearance it draws in changes. Takes no clicks. Main thread.

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <memory>

namespace velmor {

class AuroraBlobs;
class TintAwareVisualEffectView;

class SplitPreviewContainerView : public QWidget {
public:
    static constexpr double kBorderWidth = 4;
    static constexpr double kHairlineInset = 2;
    static constexpr double kHairlineWidth = 1;
    static constexpr double kShadowRadius = 10;
    static constexpr double kShadowOpacity = 0.2;
    static constexpr double kBlobSide = 1200;
    static constexpr double kBlobBlur = 90;

    explicit SplitPreviewContainerView(double radius, QWidget* parent = nullptr);
    ~SplitPreviewContainerView() override;

    // The panel's content: a plain view of `size` (the target grown by `margin` on every side) that
    // draws the container's shadow and holds the container inset by `margin`, resizing with it.
    static std::unique_ptr<QWidget> makePanelContent(double radius, double margin, QSizeF size);
    // The container inside such a content view.
    static SplitPreviewContainerView* containerIn(QWidget& content);
    // Gives a panel's content the size and, for the preview's, lays the rectangle and its layers
    // out at once (a hidden widget hears of its resize only when shown).
    static void resizePanelContent(QWidget& content, QSizeF size);

    double radius() const { return cornerRadius; }
    TintAwareVisualEffectView& effectView() const { return *effect; }
    AuroraBlobs& themeHostingView() const { return *theme; }
    QColor borderColor() const { return border; }
    QColor hairlineColor() const { return hairline; }
    // The hairline's path and the shadow's, in the container's coordinates.
    QPainterPath hairlinePath() const;
    QPainterPath shadowPath() const;

    // Takes the accent colour and the faint label colour of the appearance it draws in now.
    void applyColors();

    // The material, the blobs and the border fill the bounds.
    void layoutLayers();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double cornerRadius;
    TintAwareVisualEffectView* effect = nullptr;
    AuroraBlobs* theme = nullptr;
    QWidget* chrome = nullptr; // the border and the hairline, above the material and the blobs
    QColor border;
    QColor hairline;
};

} // namespace velmor
