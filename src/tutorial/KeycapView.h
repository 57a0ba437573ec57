#pragma once
// What the tutorial's two key caps share: a 64 × 52 rounded tile that lights in the accent colour
// while its key is held (accent fill and stroke, white text, a deeper shadow, 1.05 × scale), springing
// between the two looks (response 0.18 s, damping 0.7) on the dispatch clock. The cap draws beyond
// its box (shadow and scale), so it goes into a layout through layoutItem(): neighbours keep their
// places and the overhang is not clipped by them. A picture only: no input. Main thread.

#include "tutorial/SpringAnimator.h"
#include "ui-kit/ViewAppearance.h"

#include <QFont>
#include <QWidget>

class QLayoutItem;

namespace velmor {

class KeycapView : public QWidget {
public:
    static constexpr QSize kBox{64, 52};
    // Room for the lit shadow (radius 8, 2 down) and the 1.05 scale around the box.
    static constexpr int kOverhang = 12;
    static constexpr SpringAnimator::Parameters kSpring{0.18, 0.7};

    // The chrome at a point of the spring: 0 unlit, 1 lit (colours clamp, the scale follows overshoot).
    struct Look {
        QColor fill;
        QColor stroke;
        QColor text;
        double shadowOpacity = 0;
        double shadowRadius = 0;
        double scale = 1;
        bool operator==(const Look&) const = default;
    };
    static Look look(double progress, screens::Appearance appearance, const QColor& accent);

    // A one-line text fitted to `width`: its font shrunk as far as `minimumScale` of its size, then
    // cut with an ellipsis.
    struct FittedText {
        QString text;
        double scale = 1; // of the font's size
        bool operator==(const FittedText&) const = default;
    };
    static FittedText fit(const QString& text, const QFont& font, double width, double minimumScale);
    static QFont scaledFont(QFont font, double scale);

    bool highlight() const { return lit; }
    void setHighlight(bool highlight);
    // The spring's value drawn now (0 unlit, 1 lit).
    double progress() const { return spring.value(); }
    bool isAnimating() const { return spring.isAnimating(); }
    // The box in the view's coordinates.
    QRectF capRect() const;
    // Owned by the layout it is added to; the cap must be a child of that layout's widget.
    QLayoutItem* layoutItem();
    QSize sizeHint() const override { return kBox.grownBy(QMargins(kOverhang, kOverhang, kOverhang, kOverhang)); }

protected:
    KeycapView(bool highlight, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    // The label inside the tile (unscaled box coordinates), in the text colour of the look.
    virtual void paintContent(QPainter& painter, const QRectF& box, const QColor& textColor) = 0;
    // What paintContent draws, as text: finished caps are kept under it.
    virtual QString contentKey() const = 0;

private:
    void paintCap(QPainter& painter, const Look& look);

    bool lit = false;
    SpringAnimator spring;
    AppearanceObserver appearance;
};

} // namespace velmor
