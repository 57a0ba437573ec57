#include "settings/SettingsCardList.h"

#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PreferenceDottedLine.h"
#include "ui-kit/ViewAppearance.h"
#include "ui-kit/PictureLabel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace velmor {

SettingsCardList::SettingsCardList(int height, QWidget* parent) : QScrollArea(parent)
{
    setFixedHeight(height);
    setFrameShape(QFrame::NoFrame);
    // Tab stops at the rows' controls, not at the list.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    QPalette clear = palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setAutoFillBackground(false);
    viewport()->setPalette(clear);
    viewport()->setAutoFillBackground(false);
    holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    empty = new PictureLabel(holder);
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setFixedHeight(height);
    appFont(*empty, 11, QFont::Normal);
    stack->addWidget(empty);
    stack->addStretch(1);
    setWidget(holder);
    holder->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRows(); });
    new AppearanceObserver(*this, [this] {
        QPalette text = empty->palette();
        text.setColor(QPalette::WindowText, DynamicColor::secondaryLabel().resolved(effectiveAppearance(*this)));
        empty->setPalette(text);
    });
}

void SettingsCardList::setRows(const std::vector<QWidget*>& listed)
{
    // Showing a widget lays out its parent's layout at once; with thousands of rows that is a layout
    // of every row before it per row. The stack is laid out once, at the end.
    stack->setEnabled(false);
    const std::unordered_set<QWidget*> stays(listed.begin(), listed.end());
    // The empty text stays first; everything after it is taken out and put back as listed.
    std::vector<QWidget*> spareLines;
    while (QLayoutItem* item = stack->takeAt(1)) {
        QWidget* view = item->widget();
        delete item;
        if (!view) continue;
        if (dynamic_cast<PreferenceDottedLine*>(view)) {
            spareLines.push_back(view);
        } else if (!stays.count(view)) {
            view->hide();
            view->deleteLater();
        }
    }
    rows = 0;
    lines = 0;
    for (QWidget* row : listed) {
        if (rows > 0) {
            QWidget* line = nullptr;
            if (!spareLines.empty()) {
                line = spareLines.back();
                spareLines.pop_back();
            } else {
                line = new PreferenceDottedLine(holder);
            }
            stack->addWidget(line);
            line->show();
            ++lines;
        }
        if (row->parentWidget() != holder) row->setParent(holder);
        stack->addWidget(row);
        row->show(); // at once, not on the layout's next turn
        ++rows;
    }
    for (QWidget* unused : spareLines) {
        unused->hide();
        unused->deleteLater();
    }
    stack->addStretch(1);
    empty->setVisible(rows == 0);
    stack->setEnabled(true);
    stack->activate();
}

// --- Long rows ---

namespace {

// The widget of `row` (itself or a child) that takes the keyboard focus by Tab.
QWidget* tabStopOf(QWidget& row)
{
    if (row.focusPolicy() & Qt::TabFocus) return &row;
    for (QWidget* child : row.findChildren<QWidget*>())
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && !child->isHidden()) return child;
    return nullptr;
}

// The last widget before `list` in its window's focus chain that Tab stops at; none when only the
// list's own widgets lie before it.
QWidget* tabStopBefore(QWidget& list)
{
    for (QWidget* w = list.previousInFocusChain(); w && w != &list; w = w->previousInFocusChain()) {
        if (list.isAncestorOf(w)) continue;
        if (w->focusPolicy() & Qt::TabFocus) return w;
    }
    return nullptr;
}

} // namespace

void SettingsCardList::setLongRows(LongRows listed, std::optional<RowPosition> top)
{
    // The rows made so far: `make` may hand some of them back; the others go.
    std::map<size_t, QWidget*> before;
    before.swap(made);
    longRows = std::move(listed);
    measuredWidth = -1; // the texts may have changed, not only the width
    tops.clear();
    pendingTop = top;
    if (longRows->count == 0) {
        pendingTop.reset();
        applyContentHeight(0);
    }
    empty->setVisible(longRows->count == 0);
    placeRows();
    std::unordered_set<QWidget*> kept;
    for (const auto& [index, row] : made) kept.insert(row);
    for (const auto& [index, row] : before) {
        if (kept.count(row)) continue;
        row->hide();
        row->deleteLater();
    }
    rows = int(made.size());
    stack->activate();
}

std::optional<SettingsCardList::RowPosition> SettingsCardList::topRow() const
{
    if (pendingTop) return pendingTop;
    if (!longRows || longRows->count == 0 || tops.size() != longRows->count + 1) return std::nullopt;
    const int offset = verticalScrollBar()->value();
    const size_t index = rowAt(offset);
    return RowPosition{index, offset - tops[index]};
}

QWidget* SettingsCardList::revealRow(size_t index)
{
    if (!longRows || index >= longRows->count) return nullptr;
    placeRows();
    if (tops.size() != longRows->count + 1) return nullptr; // not shown: nothing is measured
    const int top = tops[index];
    const int bottom = top + rowHeight(index);
    QScrollBar& bar = *verticalScrollBar();
    if (top < bar.value()) bar.setValue(top);
    else if (bottom > bar.value() + viewport()->height()) bar.setValue(bottom - viewport()->height());
    placeRows();
    const auto found = made.find(index);
    return found == made.end() ? nullptr : found->second;
}

QRect SettingsCardList::rowFrame(size_t index) const
{
    if (!longRows || index >= longRows->count || tops.size() != longRows->count + 1) return {};
    return QRect(0, tops[index], measuredWidth, rowHeight(index));
}

int SettingsCardList::rowHeight(size_t index) const { return tops[index + 1] - tops[index] - lineHeight; }

size_t SettingsCardList::rowAt(int y) const
{
    const auto last = tops.begin() + qsizetype(longRows->count);
    const auto after = std::upper_bound(tops.begin(), last, y);
    return after == tops.begin() ? 0 : size_t(after - tops.begin() - 1);
}

void SettingsCardList::measure(int width)
{
    const size_t count = longRows->count;
    tops.resize(count + 1);
    int y = 0;
    for (size_t i = 0; i < count; ++i) {
        tops[i] = y;
        y += longRows->height(i, width) + lineHeight;
    }
    tops[count] = y;
    measuredWidth = width;
    applyContentHeight(count ? y - lineHeight : 0);
}

void SettingsCardList::applyContentHeight(int height)
{
    holder->setMinimumHeight(height);
    // The scroll view sizes the content and its range now rather than on a later turn, so the
    // view can be placed on a row at once.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
}

std::optional<size_t> SettingsCardList::madeIndexOf(const QWidget* view) const
{
    for (const auto& [index, row] : made)
        if (row == view || row->isAncestorOf(view)) return index;
    return std::nullopt;
}

void SettingsCardList::placeRows()
{
    // Only a shown list is measured: a card made before its page is laid out would measure every
    // row at a width it never shows.
    if (!longRows || placing || !isVisible()) return;
    placing = true;
    const int width = viewport()->width();
    if (width != measuredWidth) measure(width);
    const size_t count = longRows->count;
    QScrollBar& bar = *verticalScrollBar();
    if (pendingTop) {
        if (count) bar.setValue(tops[std::min(pendingTop->index, count - 1)] + pendingTop->offset);
        pendingTop.reset();
    }

    std::map<size_t, QWidget*> placed;
    std::vector<int> lineTops;
    if (count) {
        // The view and a view's height above and below it.
        const int reach = viewport()->height();
        const size_t first = rowAt(std::max(0, bar.value() - reach));
        const size_t last = rowAt(bar.value() + 2 * reach - 1);
        for (size_t i = first; i <= last; ++i) {
            QWidget* row = nullptr;
            if (const auto found = made.find(i); found != made.end()) {
                row = found->second;
                made.erase(found);
            } else {
                row = longRows->make(i);
            }
            placed[i] = row;
            if (i + 1 < count && i < last) lineTops.push_back(tops[i] + rowHeight(i));
        }
    }
    // A row out of reach goes, unless it holds the keyboard focus: the focus stays where it is.
    const QWidget* focus = window()->focusWidget();
    for (const auto& [index, row] : made) {
        if (focus && (row == focus || row->isAncestorOf(focus)) && index < count) {
            placed[index] = row;
            continue;
        }
        row->hide();
        row->deleteLater();
    }
    made.swap(placed);
    // Tab walks the rows in their order, after what comes before the list, however late each
    // row was made (a new widget joins the end of its window's focus chain).
    QWidget* previousStop = tabStopBefore(*this);
    for (const auto& [index, row] : made) {
        if (row->parentWidget() != holder) row->setParent(holder);
        row->setGeometry(0, tops[index], width, rowHeight(index));
        row->show();
        QWidget* stop = tabStopOf(*row);
        if (stop && previousStop) QWidget::setTabOrder(previousStop, stop);
        if (stop) previousStop = stop;
    }
    while (lineViews.size() < lineTops.size()) lineViews.push_back(new PreferenceDottedLine(holder));
    for (size_t i = 0; i < lineViews.size(); ++i) {
        if (i < lineTops.size()) {
            lineViews[i]->setGeometry(0, lineTops[i], width, lineHeight);
            lineViews[i]->show();
        } else {
            lineViews[i]->hide();
        }
    }
    lines = int(lineTops.size());
    rows = int(made.size());
    placing = false;
}

bool SettingsCardList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == holder && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) placeRows();
    return QScrollArea::eventFilter(watched, event);
}

bool SettingsCardList::focusNextPrevChild(bool next)
{
    // Tab from a row goes to the next rule's row even where that row is not made yet.
    if (longRows) {
        if (const std::optional<size_t> index = madeIndexOf(window()->focusWidget())) {
            const bool inside = next ? *index + 1 < longRows->count : *index > 0;
            if (inside) {
                if (QWidget* row = revealRow(next ? *index + 1 : *index - 1)) {
                    if (QWidget* stop = tabStopOf(*row)) {
                        stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                        return true;
                    }
                }
            }
        }
    }
    return QScrollArea::focusNextPrevChild(next);
}

} // namespace velmor
