#pragma once
// Draws a KeyIllustration: its columns side by side, top-aligned, 28 apart, each its title over its
// keys, every column and caption at its ideal width (a long caption widens its group, never wraps).
// A new picture of the same shape only relights the caps, which spring; another shape rebuilds the
// view. The caps' shadows reach beyond the picture, so the view goes into its parent's layout
// through layoutItem() (its box without the overhang). Main thread.

#include "tutorial/KeyIllustration.h"

#include <QWidget>

#include <vector>

class QLayoutItem;

namespace velmor {

class KeycapView;

class KeyIllustrationView : public QWidget {
public:
    // As much as a key cap draws beyond its box.
    static constexpr int kOverhang = 12;
    static constexpr int kColumnSpacing = 28;

    explicit KeyIllustrationView(KeyIllustration picture = {}, QWidget* parent = nullptr);

    const KeyIllustration& illustration() const { return picture; }
    void setIllustration(const KeyIllustration& picture);

    // The caps in reading order, as KeyIllustration::caps() lists them.
    const std::vector<KeycapView*>& caps() const { return capViews; }
    // The columns' boxes in the view's coordinates, laid out now.
    std::vector<QRect> columnRects() const;
    // The picture's size without the overhang.
    QSize boxSize() const;
    QLayoutItem* layoutItem();

private:
    void rebuild();

    KeyIllustration picture;
    std::vector<KeycapView*> capViews;
    std::vector<QLayout*> columnLayouts;
};

} // namespace velmor
