#pragma once
#include "main-window/ScrollingRows.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Appearance.h"

#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>

class QPainter;
class QWidget;

namespace velmor {

class SearchTextField;
class SettingsProgressIndicator;

// What the two app pickers share around their lists: the search field on its rounded box (a click
// in the box puts the caret there; the field has the focus from the dialog's opening), the
// scanning state (the spinning indicator over "正在扫描..."), and the rows scrolled by the wheel.
// Owned by the dialog, whose child widgets it makes. Main thread.
class PickerSearchList {
public:
    PickerSearchList(QWidget& dialog, QRectF searchBox, ScrollingRows rows, std::function<void(const QString&)> searchChanged);
    ~PickerSearchList();

    SearchTextField& field() const;
    QRectF searchBox() const { return box; }
    ScrollingRows rows;

    // While scanning the indicator shows and turns; the field edits all the same.
    void setLoading(bool loading);
    bool isLoading() const { return loading; }

    // The wheel over the list of `rowCount` rows: moves it by `points` and redraws the dialog; nothing
    // while scanning. True when it moved.
    bool scrollList(double points, size_t rowCount);
    void scrollRowIntoView(size_t index, size_t rowCount);

    // A click in the search box goes to the field (caret, selection); true when it took it.
    bool click(QPointF point);

    // Places the field after the magnifying glass in the dialog's direction (the glass at the box's
    // right end, right to left); the dialog calls it when its direction changes.
    void followLayoutDirection();

    // The box behind the field, and while scanning the label under the indicator.
    void paint(QPainter& painter, screens::Appearance appearance) const;

private:
    // A frame laid out left to right in the box, where it stands in the dialog's direction.
    QRectF inBox(const QRectF& frame) const;

    QWidget& owner;
    QRectF box;
    QPointer<SearchTextField> searchField;
    QPointer<SettingsProgressIndicator> indicator;
    bool loading = false;
    std::unique_ptr<dispatch::Timer> turning;
};

} // namespace velmor
