#pragma once
// The list a settings card shows in its body: a fixed-height scroll view whose scroll bars never
// show and of which nothing paints (the rows lie on the card's body), holding the empty-list text
// (centred, 11 points, the card's own height) and the rows with dotted lines between them only.
// The card hands it the rows to show, in order (setRows), or, for a list that may hold thousands,
// the way to make them (setLongRows): then only the rows in view and a view's height above and
// below it exist as widgets, placed where the whole stack would place them; the others are their
// heights only, and scrolling (the wheel, a row taking the keyboard focus) makes the rows that
// come into reach and lets go of those that leave it. Main thread.

#include <QScrollArea>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace velmor {

class SettingsCardList : public QScrollArea {
public:
    explicit SettingsCardList(int height, QWidget* parent = nullptr);

    // The empty-list text; shown only while the list holds no row.
    QLabel* emptyText() const { return empty; }
    // The view that holds the rows (their parent).
    QWidget* content() const { return holder; }
    // The lines between the rows shown now.
    int dottedLineCount() const { return lines; }

    // Shows exactly `rows`, in this order, with dotted lines between them. A row shown now that is
    // listed again stays as it is (nothing of it is drawn again); the rows not listed go on a later
    // turn (a row's own button may be the one clicking); the lines already made are used again.
    void setRows(const std::vector<QWidget*>& rows);
    // Takes every row away, as setRows with none.
    void clearRows() { setRows({}); }

    // A list of `count` rows made only within reach of the view. `height(i, width)`: row i's height
    // at the list's width, as the stack would lay it out; `make(i)`: row i, made now or one the card
    // kept from before (the list owns it from then on). Rows made before and not handed back by
    // `make` go on a later turn.
    struct LongRows {
        size_t count = 0;
        std::function<int(size_t index, int width)> height;
        std::function<QWidget*(size_t index)> make;
    };
    // Where the view starts: `offset` points into row `index`.
    struct RowPosition {
        size_t index = 0;
        int offset = 0;
        bool operator==(const RowPosition&) const = default;
    };
    // Shows `rows`; the view starts at `top` (none: where it was, within the new length). While
    // the list is not shown the rows are neither measured nor made: that waits until it is.
    void setLongRows(LongRows rows, std::optional<RowPosition> top = std::nullopt);
    // The first row in view and how far into it the view starts; none without rows.
    std::optional<RowPosition> topRow() const;
    // The rows made now, by index (the focused one may lie out of reach).
    const std::map<size_t, QWidget*>& madeRows() const { return made; }
    // Scrolls the least that shows row `index` whole and makes it; null past the end or while the
    // list is not shown.
    QWidget* revealRow(size_t index);
    // Row `index`'s frame in the content (its top counted from the top of the whole stack).
    QRect rowFrame(size_t index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Long rows: the tops of every row at the holder's width, and the rows and lines within reach.
    void measure(int width);
    void placeRows();
    void applyContentHeight(int height);
    size_t rowAt(int y) const;
    int rowHeight(size_t index) const;
    std::optional<size_t> madeIndexOf(const QWidget* view) const;

    QWidget* holder;
    QVBoxLayout* stack;
    QLabel* empty;
    int rows = 0;
    int lines = 0;

    std::optional<LongRows> longRows;
    std::vector<int> tops; // tops[i]: row i's top; tops[count]: the stack's height plus one line
    int measuredWidth = -1;
    int lineHeight = 1;
    std::optional<RowPosition> pendingTop;
    std::map<size_t, QWidget*> made;
    std::vector<QWidget*> lineViews;
    bool placing = false;
};

} // namespace velmor
