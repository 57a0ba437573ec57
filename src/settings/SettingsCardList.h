#pragma once
// The list a settings card shows in its body: a fixed-height scroll view whose scroll bars never
// show and of which nothing paints (the rows lie on the card's body), holding the empty-list text
// (centred, 11 points, the card's own height) and the rows with dotted lines between them only.
// The card hands it the rows to show, in order (setRows). Main thread.

#include <QScrollArea>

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

private:
    QWidget* holder;
    QVBoxLayout* stack;
    QLabel* empty;
    int rows = 0;
    int lines = 0;
};

} // namespace velmor
