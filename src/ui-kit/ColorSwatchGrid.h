#pragma once
// Round colour swatches in a grid, as the colour picker shows its presets and its favourites: a
// 22-pt disc with a faint outline in a 26-pt column, and the selection ring (2.5 pt, accent colour,
// 27 pt across) around every swatch whose hexadecimal text is the draft's. A click on a disc picks
// its colour. With deletable items each swatch sits at the top trailing corner of its 26-pt box
// with a small delete button over that corner, 5 pt out. Main thread.

#include "ui-kit/Color.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace velmor {

class ColorSwatchGrid : public QWidget {
public:
    static constexpr int kColumns = 5;
    static constexpr double kItemSide = 26;
    static constexpr double kSpacing = 10;
    static constexpr double kSwatchSide = 22;
    static constexpr double kRingSide = 27;
    static constexpr double kRingWidth = 2.5;
    static constexpr double kDeletePoints = 11;
    static constexpr double kDeleteOffset = 5;

    explicit ColorSwatchGrid(bool deletable, QWidget* parent = nullptr);

    void setColors(std::vector<Color> colors);
    const std::vector<Color>& colors() const { return items; }
    // The colour whose swatches carry the ring.
    void setSelected(const Color& color);

    std::function<void(const Color&)> onPick;
    std::function<void(const Color&)> onDelete;

    // Where item i lies: its box, its disc and (deletable items) its delete button.
    QRectF itemRect(int index) const;
    QRectF swatchRect(int index) const;
    QRectF deleteRect(int index) const;
    // Whether item i carries the ring now.
    bool isRinged(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<int> swatchAt(QPointF point) const;
    std::optional<int> deleteAt(QPointF point) const;
    // Room above and to the trailing side for the delete buttons that stick out of the boxes.
    double overhang() const { return deletable ? kDeleteOffset + 2 : 0; }

    bool deletable;
    std::vector<Color> items;
    Color selected;
};

} // namespace velmor
