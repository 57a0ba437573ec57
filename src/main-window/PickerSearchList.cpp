/*
 * Makes the search field and the scanning indicator as children of the picker's dialog and paints
 * what lies around them: the rounded box, the magnifying glass and the scanning label. The list
 * moves through the row geometry, and the dialog is then asked to repaint. The loading flag ties
 * the parts together: while it is set the wheel is ignored, a timer repaints the indicator and the
 * label is drawn. The dialog may delete its child widgets before this object goes, so both are
 * held through QPointer.
 */
#include "main-window/PickerSearchList.h"

#include "main-window/DialogControls.h"
#include "main-window/SearchTextField.h"
#include "platform/screens/SystemFont.h"
#include "platform/screens/SystemSymbols.h"
#include "services/Localization.h"
#include "settings/SettingsProgressIndicator.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/InputFieldBackground.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmor {

namespace {
// The indicator's twelve spokes take a turn a second: one step each twelfth of a second.
constexpr double kSpokeStep = 1.0 / 12;
constexpr double kLabelGap = 8;
constexpr double kLabelHeight = 16;
} // namespace

PickerSearchList::PickerSearchList(QWidget& dialog, QRectF searchBox, ScrollingRows list,
                                   std::function<void(const QString&)> searchChanged)
    : rows(list), owner(dialog), box(searchBox)
{
    searchField = new SearchTextField(std::move(searchChanged), &dialog);
    followLayoutDirection();
    searchField->show();
    // The dialog opens with the caret in its field, as its only text input.
    dialog.setFocusProxy(searchField);
    searchField->setFocus(Qt::OtherFocusReason);
    indicator = new SettingsProgressIndicator(SettingsProgressIndicator::Size::regular, &dialog);
    const QSize side = indicator->sizeHint();
    const QPointF centre = rows.viewport.center();
    // The indicator, gap and label are centred as one block. An indicator 32 high makes a block of
    // 32 + 8 + 16 = 56, so it starts 28 above the viewport's centre.
    indicator->move(QPointF(centre.x() - side.width() / 2.0, centre.y() - (side.height() + kLabelGap + kLabelHeight) / 2.0).toPoint());
    indicator->hide();
}

PickerSearchList::~PickerSearchList() = default;

SearchTextField& PickerSearchList::field() const { return *searchField; }

void PickerSearchList::setLoading(bool now)
{
    loading = now;
    if (indicator) indicator->setVisible(now);
    if (!now) {
        turning.reset();
        return;
    }
    // The timer's callback holds this guarded pointer instead of `this`, so a tick after the
    // dialog has deleted the indicator does nothing.
    QPointer<SettingsProgressIndicator> spinner = indicator;
    turning = std::make_unique<dispatch::Timer>(kSpokeStep, true, [spinner](dispatch::Timer&) {
        if (spinner) spinner->update();
    });
}

bool PickerSearchList::scrollList(double points, size_t rowCount)
{
    // The loading test comes first, so while scanning the offset is not touched. At either end of
    // the list the offset stays the same too, and the result is false without a repaint.
    if (loading || !rows.scrollBy(points, rowCount)) return false;
    owner.update();
    return true;
}

void PickerSearchList::scrollRowIntoView(size_t index, size_t rowCount)
{
    rows.scrollToVisible(index, rowCount);
    owner.update();
}

bool PickerSearchList::click(QPointF point)
{
    if (!box.contains(point) || !searchField) return false;
    searchField->setFocus(Qt::MouseFocusReason);
    // On the magnifying glass the caret goes to the start, as at the field's edge.
    const QRectF fieldFrame = QRectF(searchField->geometry());
    // The x is pulled into the field and the y set to its middle, so a click on the box's padding
    // still lands on the text line. In a left-to-right box from 100 to 400 the field spans 128 to
    // 392, and a click at 110 goes to 128.
    clickChild(*searchField, QPointF(std::clamp(point.x(), fieldFrame.left(), fieldFrame.right() - 1), fieldFrame.center().y()));
    return true;
}

void PickerSearchList::followLayoutDirection()
{
    // The 28 leaves room for the glass as paint() draws it: 8 of margin, 14 of glass and 6 of gap.
    // Change the two together.
    if (searchField) searchField->setGeometry(inBox(box.adjusted(28, 0, -8, 0)).toRect());
}

QRectF PickerSearchList::inBox(const QRectF& frame) const
{
    if (owner.layoutDirection() != Qt::RightToLeft) return frame;
    // Mirrors the frame about the box's middle. In a box from 0 to 300 the glass at 8 to 22 moves
    // to 278 to 292.
    return {box.left() + box.right() - frame.right(), frame.top(), frame.width(), frame.height()};
}

void PickerSearchList::paint(QPainter& painter, screens::Appearance appearance) const
{
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.fillPath(shape, inputFieldBackground(appearance));
    const QColor secondary = DynamicColor::secondaryLabel().resolved(appearance);
    painter.setPen(secondary);
    painter.setFont(screens::SystemSymbols::font(12, QFont::Normal));
    painter.drawText(inBox(QRectF(box.left() + 8, box.top(), 14, box.height())), Qt::AlignCenter,
                     QString(screens::SystemSymbols::glyph(QStringLiteral("magnifyingglass")).value_or(QChar())));
    if (!loading || !indicator) return;
    painter.setFont(screens::systemFont(13, QFont::Normal));
    // QRect's bottom() is one less than top plus height, hence the + 1 before the gap.
    const double top = indicator->geometry().bottom() + 1 + kLabelGap;
    painter.drawText(QRectF(rows.viewport.left(), top, rows.viewport.width(), kLabelHeight), Qt::AlignCenter,
                     L(QStringLiteral("正在扫描...")));
}

} // namespace velmor
