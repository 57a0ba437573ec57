/*
 * Stacks every row beneath a line of its own and derives the lines' visibility from the rows'.
 * Rows and lines are stored in step, so one index names a row and the line above it; adding,
 * showing or hiding a row recomputes them all.
 */
#include "ui-kit/PreferenceRowGroup.h"

#include "ui-kit/PreferenceDottedLine.h"

#include <QEvent>
#include <QVBoxLayout>

namespace velmor {

PreferenceRowGroup::PreferenceRowGroup(QWidget* parent) : QWidget(parent), stack(new QVBoxLayout(this))
{
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
}

void PreferenceRowGroup::addRow(QWidget* row)
{
    auto* line = new PreferenceDottedLine(this);
    stack->addWidget(line);
    stack->addWidget(row);
    rowViews.push_back(row);
    lineViews.push_back(line);
    row->installEventFilter(this);
    placeLines();
}

int PreferenceRowGroup::visibleLineCount() const
{
    int count = 0;
    // Asked relative to the group, so the count also holds while the group itself is hidden.
    for (const PreferenceDottedLine* line : lineViews) count += line->isVisibleTo(this) ? 1 : 0;
    return count;
}

bool PreferenceRowGroup::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) placeLines();
    return false;
}

void PreferenceRowGroup::placeLines()
{
    // Remembers any visible row so far, not just the neighbour: rows shown, hidden, shown give
    // lines off, off, on.
    bool rowAbove = false;
    for (size_t i = 0; i < rowViews.size(); ++i) {
        const bool visible = rowViews[i]->isVisibleTo(this);
        lineViews[i]->setVisible(visible && rowAbove);
        rowAbove = rowAbove || visible;
    }
}

} // namespace velmor
