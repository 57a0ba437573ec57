#pragma once
// The layout item of a view that draws beyond the box it takes in its layout (a key cap's shadow and
// its lit scale, an app card's glow and badge, a group of those): the layout sees the box alone, the
// view is placed around it with `overhang` on each side, so a neighbour neither moves nor clips what
// overhangs. A box of its own size by default; `fillsWidth` makes it take the width it is offered
// (its height then follows that width when the view's does). A hidden view takes no room. The view
// must be a child of the layout's widget. Main thread.

#include <QMargins>
#include <QWidgetItem>

namespace velmor {

class OverhangLayoutItem : public QWidgetItem {
public:
    // The box the layout gives the view is the view's size hint less `overhang`.
    OverhangLayoutItem(QWidget* view, QMargins overhang, Qt::Alignment alignment = Qt::AlignCenter, bool fillsWidth = false);

    QSize box() const;
    QSize sizeHint() const override { return box(); }
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QRect geometry() const override;

private:
    QMargins overhang;
    bool fillsWidth = false;
};

} // namespace velmor
