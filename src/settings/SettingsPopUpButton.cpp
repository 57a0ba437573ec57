/*
 * Turns a combo box into a pop-up button that maps stored texts to labels. Each item carries its
 * stored text as data, and setOptions, showValue and choose find items by that data, not by label.
 * Setting the index shows an item without emitting activated; choose emits it by hand, as a pick
 * from the menu would. The closed button is painted here through a cached picture, while the list
 * remains the combo box's own.
 */
#include "settings/SettingsPopUpButton.h"

#include "platform/screens/MenuItemStyle.h"
#include "settings/SettingsBezel.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velmor {

SettingsPopUpButton::SettingsPopUpButton(QWidget* parent) : QComboBox(parent)
{
    appFont(*this, kTextPoints, QFont::Normal);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // Its list is drawn as our menus are, in the page's direction.
    setStyle(&screens::MenuItemStyle::shared());
    new AppearanceObserver(*this, [this] { update(); });
}

void SettingsPopUpButton::setOptions(const std::vector<SettingsChoiceOption>& options)
{
    // Read before clear(), which drops the items and with them the shown value.
    const std::optional<QString> shown = shownValue();
    clear();
    for (const SettingsChoiceOption& option : options) addItem(option.label, option.value);
    // Always set explicitly, because a combo box selects the first item added to an empty list. If
    // "b" was shown and the new values are "a" and "c", findData gives -1 and nothing shows,
    // rather than "a".
    setCurrentIndex(shown ? findData(*shown) : -1);
    updateGeometry();
}

void SettingsPopUpButton::showValue(const QString& value)
{
    // With no item shown this compares unequal to any text, even an empty one, so the lookup still
    // runs.
    if (shownValue() == value) return;
    setCurrentIndex(findData(value));
    update();
}

std::optional<QString> SettingsPopUpButton::shownValue() const
{
    // No item and an item that stores an empty text are different answers: none for the first, an
    // empty string for the second.
    if (currentIndex() < 0) return std::nullopt;
    return currentData().toString();
}

QStringList SettingsPopUpButton::values() const
{
    QStringList list;
    for (int i = 0; i < count(); ++i) list << itemData(i).toString();
    return list;
}

bool SettingsPopUpButton::choose(const QString& value)
{
    const int index = findData(value);
    // An unknown value leaves the menu, the shown item and the listeners untouched.
    if (index < 0) return false;
    hidePopup();
    setCurrentIndex(index);
    // setCurrentIndex does not emit this signal, and listeners store the pick on it. It fires even
    // when the item was already shown.
    emit activated(index);
    return true;
}

QSize SettingsPopUpButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    double widest = 0;
    // Measures all labels and not just the shown one, so the button keeps its width when the
    // choice changes. A widest label of 61.3 gives 62 + 9 + 22 = 93; without items 31 remain.
    for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    return QSize(int(std::ceil(widest)) + kLeadingPadding + kTrailingPadding, kHeight);
}

// An ignored wheel event travels on to the parent widget, which is how the page gets to scroll.
void SettingsPopUpButton::wheelEvent(QWheelEvent* event) { event->ignore(); }

void SettingsPopUpButton::showPopup()
{
    // The list is a window of its own, which takes neither from the button by itself.
    QComboBox::view()->window()->setFont(font());
    // Font and direction are handed over on each opening, before the base class lays out and shows
    // the list, so changes made since the last opening are included.
    QComboBox::view()->window()->setLayoutDirection(layoutDirection());
    QComboBox::showPopup();
}

void SettingsPopUpButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // The list is a window of ours once made.
        const QObjectList& children = this->children();
        const bool listMade = std::any_of(children.begin(), children.end(), [](QObject* child) {
            auto* view = qobject_cast<QWidget*>(child);
            return view && view->isWindow();
        });
        // Skips the combo box's own handler, which would create the list. The font is not lost:
        // showPopup passes it on. The geometry is renewed here because the width depends on the
        // font.
        if (!listMade) {
            updateGeometry();
            QWidget::changeEvent(event);
            return;
        }
    }
    QComboBox::changeEvent(event);
}

void SettingsPopUpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const screens::Appearance appearance = effectiveAppearance(*this);
    const QString text = currentIndex() >= 0 ? currentText() : QString();
    // Drawn once per look and copied while the page scrolls.
    const QString look = QStringLiteral("%1|%2|%3|%4x%5|%6")
                             .arg(screens::rawValue(appearance))
                             .arg(isEnabled())
                             .arg(font().key())
                             .arg(width())
                             .arg(height())
                             .arg(text);
    // The look must name everything the drawing reads, or a stale picture stays on screen. The
    // label is filled in last, so a "%1" inside it is not taken for a placeholder.
    drawThroughPicture(painter, QRectF(rect()), look, picture, [&](QPainter& p) {
        if (!isEnabled()) p.setOpacity(0.5);
        const bool dark = appearance == screens::Appearance::dark;
        // Half a point in on each side, so a 1-point line along the frame stays within the widget.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

        paintRaisedBezel(p, frame, kCornerRadius, dark);

        const QColor label = DynamicColor::label().resolved(appearance);
        if (!text.isEmpty()) {
            p.setPen(label);
            p.setFont(font());
            const QRectF textRect = QRectF(rect()).adjusted(kLeadingPadding, 0, -kTrailingPadding, 0);
            p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading, text);
        }

        // The up and down chevrons of a pop-up button.
        const double cx = width() - kTrailingPadding / 2.0 - 1;
        // The chevrons mirror each other about this height. In a button 93 by 22 the centre is
        // (81, 11): the upper one runs from 9.2 up to 6.2, the lower from 12.8 down to 15.8.
        const double cy = height() / 2.0;
        QPen chevron(withOpacity(label, 0.75), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(chevron);
        p.setBrush(Qt::NoBrush);
        QPainterPath up;
        up.moveTo(cx - 3, cy - 1.8);
        up.lineTo(cx, cy - 4.8);
        up.lineTo(cx + 3, cy - 1.8);
        QPainterPath down;
        down.moveTo(cx - 3, cy + 1.8);
        down.lineTo(cx, cy + 4.8);
        down.lineTo(cx + 3, cy + 1.8);
        p.drawPath(up);
        p.drawPath(down);
    });
}

} // namespace velmor
