/*
 * Turns a picture value into nested layouts of captions, separators and key caps. setIllustration
 * decides how much to redo: an equal picture changes nothing, one differing only in lit caps
 * reuses the cap views, and another shape goes through rebuild. Relighting matches values to views
 * by index, so rebuild must append to `capViews` in the order in which KeyIllustration::caps()
 * walks the picture.
 */
#include "tutorial/KeyIllustrationView.h"

#include "tutorial/AllAppsHotkeyStepCard.h"
#include "tutorial/HintPalette.h"
#include "tutorial/HintText.h"
#include "tutorial/MainKeycapView.h"
#include "tutorial/ModifierKeycapView.h"
#include "tutorial/OverhangLayoutItem.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmor {

namespace {

constexpr int kStackSpacing = 6;

// A stack row with its content centred across the width it is given.
QHBoxLayout* centredRow(QLayout* content)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    row->addLayout(content);
    row->addStretch(1);
    return row;
}

} // namespace

KeyIllustrationView::KeyIllustrationView(KeyIllustration picture, QWidget* parent) : QWidget(parent), picture(std::move(picture))
{
    setAttribute(Qt::WA_TranslucentBackground);
    rebuild();
}

void KeyIllustrationView::setIllustration(const KeyIllustration& next)
{
    if (next == picture) return;
    // Compared before `picture` is overwritten; afterwards the test would compare the picture with
    // itself and never rebuild.
    const bool sameShape = next.hasSameShape(picture);
    picture = next;
    if (!sameShape) {
        rebuild();
        return;
    }
    const std::vector<KeyIllustration::Cap> all = picture.caps();
    for (size_t i = 0; i < all.size() && i < capViews.size(); ++i) capViews[i]->setHighlight(all[i].highlight);
}

void KeyIllustrationView::rebuild()
{
    // These lists hold plain pointers to the views and layouts deleted below, so they are emptied
    // first.
    capViews.clear();
    columnLayouts.clear();
    // A widget takes a new layout only once the old one is gone. Deleting a layout frees its
    // nested layouts but leaves the widgets, which the next line removes; on the first call there
    // is nothing to delete.
    delete layout();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;

    auto* root = new QHBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);
    root->setContentsMargins(kOverhang, kOverhang, kOverhang, kOverhang);
    root->setSpacing(kColumnSpacing);
    for (const KeyIllustration::Column& column : picture.columns) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(kStackSpacing);
        stack->addWidget(new HintText(column.title, 11, QFont::DemiBold, HintPalette::secondary, this), 0, Qt::AlignHCenter);
        auto* keys = new QHBoxLayout;
        keys->setSpacing(kStackSpacing);
        for (const KeyIllustration::Item& item : column.items) {
            if (const auto* connector = std::get_if<KeyIllustration::Connector>(&item)) {
                keys->addWidget(*connector == KeyIllustration::Connector::plus ? plusSeparator(this) : orSeparator(this), 0,
                                Qt::AlignTop);
                continue;
            }
            const auto& group = std::get<KeyIllustration::Group>(item);
            auto* groupStack = new QVBoxLayout;
            groupStack->setSpacing(kStackSpacing);
            groupStack->addWidget(new HintText(group.caption, 11, QFont::Medium, HintPalette::secondary, this), 0,
                                  Qt::AlignHCenter);
            auto* capsRow = new QHBoxLayout;
            capsRow->setSpacing(kStackSpacing);
            for (const KeyIllustration::Cap& cap : group.caps) {
                KeycapView* view = cap.modifier
                                       ? static_cast<KeycapView*>(new ModifierKeycapView(cap.symbol, cap.name, cap.highlight, this))
                                       : new MainKeycapView(cap.label, cap.highlight, this);
                capViews.push_back(view);
                // The item stands for the cap without its overhang, so the spacing of 6 separates
                // the boxes, not the shadows.
                capsRow->addItem(view->layoutItem());
            }
            groupStack->addLayout(centredRow(capsRow));
            // Takes up spare height below the caps, so they stay near the caption when another
            // group is taller.
            groupStack->addStretch(1);
            keys->addLayout(groupStack);
        }
        stack->addLayout(centredRow(keys));
        stack->addStretch(1);
        root->addLayout(stack);
        columnLayouts.push_back(stack);
    }
    // The caps are drawn first, so the captions their shadows reach stay crisp.
    for (KeycapView* cap : capViews) cap->lower();
    // Applies the geometry at once, so columnRects() is right without waiting for the event loop.
    root->activate();
    updateGeometry();
}

std::vector<QRect> KeyIllustrationView::columnRects() const
{
    std::vector<QRect> rects;
    for (const QLayout* column : columnLayouts) rects.push_back(column->geometry());
    return rects;
}

QSize KeyIllustrationView::boxSize() const
{
    // A size hint of 124 × 90 gives 100 × 66, 12 being taken off each side.
    return sizeHint().shrunkBy(QMargins(kOverhang, kOverhang, kOverhang, kOverhang));
}

QLayoutItem* KeyIllustrationView::layoutItem()
{
    return new OverhangLayoutItem(this, QMargins(kOverhang, kOverhang, kOverhang, kOverhang));
}

} // namespace velmor
