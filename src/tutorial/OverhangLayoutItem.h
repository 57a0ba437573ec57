#pragma once
// The layout item of a view that draws beyond the box it takes in its layout (a key cap's shadow and
// its lit scale, an app card's glow and badge): the layout sees the box alone, the view is placed
// around it with `overhang` on each side, so a neighbour neither moves nor clips what overhangs. The
// view must be a child of the layout's widget. Main thread.

#include <QMargins>
#include <QWidgetItem>

namespace velmor {

class OverhangLayoutItem : public QWidgetItem {
public:
    // The box the layout gives the view is the view's size hint less `overhang`.
    OverhangLayoutItem(QWidget* view, QMargins overhang, Qt::Alignment alignment = Qt::AlignCenter);

    QSize box() const;
    QSize sizeHint() const override { return box(); }
    QSize minimumSize() const override { return box(); }
    QSize maximumSize() const override { return box(); }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return false; }
    void setGeometry(const QRect& rect) override;
    QRect geometry() const override;

private:
    QMargins overhang;
};

} // namespace velmor
