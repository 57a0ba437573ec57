#pragma once
// Rows of a settings card with a dotted hairline between each two visible rows: none above the
// first or below the last, and a row that is hidden takes its line with it. It adds no spacing or
// padding of its own. Main thread.

#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace velmor {

class PreferenceDottedLine;

class PreferenceRowGroup : public QWidget {
public:
    explicit PreferenceRowGroup(QWidget* parent = nullptr);

    // Appends a row (the group takes it as a child).
    void addRow(QWidget* row);
    const std::vector<QWidget*>& rows() const { return rowViews; }
    // The line above rows()[i]; shown only above a visible row that follows another visible row.
    PreferenceDottedLine* lineAbove(size_t index) const { return lineViews.at(index); }
    int visibleLineCount() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeLines();

    QVBoxLayout* stack;
    std::vector<QWidget*> rowViews;
    std::vector<PreferenceDottedLine*> lineViews;
};

} // namespace velmor
