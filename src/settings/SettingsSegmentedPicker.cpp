/*
 * Lays out checkable buttons over a painted track and keeps the chosen value in an optional that
 * the buttons' checked states follow. A click first toggles the button itself, then the group's
 * handler compares the value with the one shown, restores a consistent state through setSelection
 * and reports a real change. The segments are measured once, during construction, and the widget's
 * fixed size is derived from their widths.
 */
#include "settings/SettingsSegmentedPicker.h"

#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmor {

namespace {

// One segment: its label, raised while checked; the picker paints the track under it.
class PickerSegment : public QAbstractButton {
public:
    explicit PickerSegment(QWidget* parent) : QAbstractButton(parent)
    {
        // Being checkable, a segment flips its own state on a click before the picker's handler
        // runs.
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity covers everything drawn after it. The picker dims its track separately, as
        // each widget has its own painter.
        if (!isEnabled()) painter.setOpacity(0.5);
        const screens::Appearance appearance = effectiveAppearance(*this);
        const bool dark = appearance == screens::Appearance::dark;
        if (isChecked()) {
            const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(0, 0, 0, dark ? 0.3f : 0.1f));
            // A shadow of the same shape goes half a point lower and is drawn first, so that only
            // its lower edge shows beneath the raised body.
            painter.drawRoundedRect(body.translated(0, 0.5), SettingsSegmentedPicker::kCornerRadius - 1.5,
                                    SettingsSegmentedPicker::kCornerRadius - 1.5);
            painter.setBrush(dark ? QColor::fromRgbF(1, 1, 1, 0.24f) : QColor::fromRgbF(1, 1, 1, 0.98f));
            painter.drawRoundedRect(body, SettingsSegmentedPicker::kCornerRadius - 1.5, SettingsSegmentedPicker::kCornerRadius - 1.5);
        }
        const QColor label = DynamicColor::label().resolved(appearance);
        painter.setPen(isChecked() ? label : withOpacity(label, 0.8));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

} // namespace

SettingsSegmentedPicker::SettingsSegmentedPicker(std::vector<Segment> choices, int minimumSegmentWidth, QWidget* parent)
    : QWidget(parent), segments(std::move(choices)), minimumWidth(minimumSegmentWidth)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    appFont(*this, kTextPoints, QFont::Medium);
    group = new QButtonGroup(this);
    group->setExclusive(false); // nothing is shown chosen until the owner says so
    for (size_t i = 0; i < segments.size(); ++i) {
        auto* button = new PickerSegment(this);
        button->setText(segments[i].label);
        // The id is the segment's index, which the click handler uses to find the value.
        group->addButton(button, int(i));
        buttons.push_back(button);
    }
    // A click toggles the checkable segment; the picker puts the shown state back and tells the
    // owner only of a change.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        const QString value = segments[size_t(id)].value;
        // Compared before setSelection overwrites the shown value. Clicking the chosen segment
        // again unchecks it, setSelection checks it once more, and nothing is reported. With
        // nothing chosen yet, the first click counts as a change.
        const bool changed = shown != value;
        setSelection(value);
        if (changed && onPicked) onPicked(value);
    });
    new AppearanceObserver(*this, [this] { update(); });
    // Needs the font set and every button created, since it measures with the one and moves the
    // other.
    placeSegments();
}

void SettingsSegmentedPicker::setSelection(const std::optional<QString>& value)
{
    shown = value;
    // An empty optional equals no segment's value, so it unchecks them all; so does an unknown
    // value, though selection() still returns it. setChecked does not emit the group's idClicked,
    // so this cannot re-enter the click handler.
    for (size_t i = 0; i < segments.size(); ++i) buttons[i]->setChecked(value == segments[i].value);
    // The track's hairlines depend on which segments are checked, so the picker itself must
    // repaint too.
    update();
}

std::optional<QString> SettingsSegmentedPicker::selection() const { return shown; }

QStringList SettingsSegmentedPicker::values() const
{
    QStringList list;
    for (const Segment& s : segments) list << s.value;
    return list;
}

QAbstractButton* SettingsSegmentedPicker::segment(const QString& value) const
{
    for (size_t i = 0; i < segments.size(); ++i)
        if (segments[i].value == value) return buttons[i];
    return nullptr;
}

void SettingsSegmentedPicker::placeSegments()
{
    const QFontMetricsF metrics(font());
    double x = kInset;
    for (size_t i = 0; i < segments.size(); ++i) {
        // The minimum applies to the label area, before the padding: a text of 30.2 gives 31 + 20
        // = 51 with no minimum, and 40 + 20 = 60 with a minimum of 40.
        const double label = std::max(double(minimumWidth), std::ceil(metrics.horizontalAdvance(segments[i].label)));
        const double width = label + 2 * kSegmentPadding;
        buttons[i]->setGeometry(int(std::lround(x)), int(kInset), int(std::lround(width)), int(kHeight - 2 * kInset));
        x += width;
    }
    // Must come after the loop, because sizeHint adds up the widths the buttons have just been
    // given.
    setFixedSize(sizeHint());
    updateGeometry();
}

QSize SettingsSegmentedPicker::sizeHint() const
{
    // The inset counts once at each end: two segments of 51 give 4 + 102 = 106.
    int width = int(2 * kInset);
    for (const QAbstractButton* button : buttons) width += button->width();
    return QSize(width, kHeight);
}

void SettingsSegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.5);
    const bool dark = effectiveAppearance(*this) == screens::Appearance::dark;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor::fromRgbF(0, 0, 0, 0.06f));
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // Hairlines between two segments that are both at rest.
    painter.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.15f) : QColor::fromRgbF(0, 0, 0, 0.12f), 1));
    // Starts at the second segment, as each hairline sits on the left edge of the later one of a
    // pair.
    for (size_t i = 1; i < buttons.size(); ++i) {
        if (buttons[i - 1]->isChecked() || buttons[i]->isChecked()) continue;
        // The half point centres the one-point pen on a pixel column, so the line is not smeared
        // over two.
        const double x = buttons[i]->geometry().left() + 0.5;
        painter.drawLine(QPointF(x, 6), QPointF(x, kHeight - 6));
    }
}

} // namespace velmor
