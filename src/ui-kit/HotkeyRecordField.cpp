/*
 * Shows a key box and runs a key recorder behind it. Clicks, Space and the recorder's callbacks
 * change a few state fields (the recording flag, the refusal text, the conflict flag), then call
 * sync(), which hands the inputs to the recorder, places its capture view, fixes the field's size
 * and asks for a repaint. Text, colours, geometry and size hint are computed from those fields and
 * the owner's inputs on each call, so they hold no state that could fall behind. A change to the
 * state or the inputs therefore has to be followed by sync().
 */
#include "ui-kit/HotkeyRecordField.h"

#include "launcher/KeyDisplay.h"
#include "launcher/SwitcherLink.h"
#include "platform/screens/Panel.h"
#include "platform/screens/Screens.h"
#include "platform/screens/SemanticColor.h"
#include "services/Localization.h"
#include "services/NumberFormat.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/InputFieldBackground.h"
#include "ui-kit/LayoutDirection.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>

#include <cmath>

namespace velmor {

namespace {

// One font for measuring and for drawing: the widths in sizeHint() and geometry() hold only while
// both use it.
QFont boxFont() { return appFont(HotkeyRecordField::kTextPoints, QFont::Medium, screens::FontDesign::monospaced); }


QColor systemColor(screens::SemanticColor color) { return screens::semanticColor(color, screens::effectiveAppearance()); }

} // namespace

// The recorder works directly on this object's fields: it reads and writes the recording flag
// through the two closures and leaves the captured key in recordedKeyCode and recordedModifiers.
// Those fields are declared before the recorder, so they exist before it is built and outlive it;
// keep that order.
HotkeyRecordField::HotkeyRecordField(Inputs inputs, QWidget* parent)
    : QWidget(parent), in(std::move(inputs)),
      recorder({[this] { return recording; }, [this](const bool& on) { recording = on; }},
               KeyRecorder::Binding<events::KeyCode>::to(recordedKeyCode),
               KeyRecorder::Binding<events::ModifierFlags>::to(recordedModifiers),
               // The field shows the owner's text, never the recorder's.
               {[] { return QString(); }, [](const QString&) {}})
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Tab gives the focus, a click does not, so Space starts a recording only after the field was
    // reached by keyboard.
    setFocusPolicy(Qt::TabFocus);
    recorder.onInvalidRecording = [this](KeyRecorder::InvalidReason reason) { recorderInvalid(reason); };
    recorder.onRecorded = [this] { recorderRecorded(); };
    recorder.onConflict = [this](events::KeyCode, events::ModifierFlags, const QString&) { recorderConflict(); };
    // The capture view stopped by itself (a click outside, Esc, focus gone): the flag is false already.
    recorder.onRecordingEnded = [this] { sync(); };
    // Gives the recorder its inputs and the field its first size before anything is shown.
    sync();
}

HotkeyRecordField::~HotkeyRecordField() = default;

void HotkeyRecordField::setInputs(Inputs inputs)
{
    in = std::move(inputs);
    // The size may change as well as the text: a longer key name needs a wider box.
    sync();
}

// --- What the box shows ---

bool HotkeyRecordField::hasProblem() const { return recording && (invalid.has_value() || conflict); }

// The first match wins: the owner's key text at rest, then the conflict, then the refusal, then
// the prompt for the mode. A conflict thus hides a refusal text that is set at the same time.
QString HotkeyRecordField::boxText() const
{
    if (!recording) return in.displayText.isEmpty() ? L(QStringLiteral("录制")) : shownKeyText(in.displayText);
    if (conflict) return L(QStringLiteral("快捷键被占用，请重按"));
    if (invalid) return *invalid;
    switch (in.mode) {
    case KeyRecorder::Mode::standard: return L(QStringLiteral("请按下快捷键组合..."));
    case KeyRecorder::Mode::modifierOnly: return L(QStringLiteral("请按下修饰键..."));
    case KeyRecorder::Mode::singleKey: return L(QStringLiteral("请按下快捷键..."));
    }
    // Reached only by a mode value outside the three above.
    return {};
}

QColor HotkeyRecordField::textColor() const
{
    // At rest the placeholder is fainter than a real key, so an unbound field can be told from a
    // bound one.
    if (!recording)
        return systemColor(in.displayText.isEmpty() ? screens::SemanticColor::secondaryLabel : screens::SemanticColor::label);
    return hasProblem() ? systemColor(screens::SemanticColor::orange) : screens::accentColor();
}

QColor HotkeyRecordField::fillColor() const
{
    if (!recording) return inputFieldBackground(screens::effectiveAppearance());
    // The tint is the border's colour at a tenth of its strength, so fill and border change
    // together.
    return withOpacity(hasProblem() ? systemColor(screens::SemanticColor::orange) : screens::accentColor(), 0.1);
}

QColor HotkeyRecordField::borderColor() const
{
    if (!recording) return withOpacity(systemColor(screens::SemanticColor::separator), 0.5);
    return hasProblem() ? systemColor(screens::SemanticColor::orange) : screens::accentColor();
}

bool HotkeyRecordField::showsSplitBox() const { return recording && !in.displayText.isEmpty(); }

// --- Layout ---

double HotkeyRecordField::textWidth(const QString& text) const
{
    // Rounded up, so that a text measured at 57.2 gets 58 and is not elided for want of a
    // fraction.
    return std::ceil(QFontMetricsF(boxFont()).horizontalAdvance(text));
}

double HotkeyRecordField::lineHeight() const { return std::ceil(QFontMetricsF(boxFont()).height()); }

QSize HotkeyRecordField::sizeHint() const
{
    const RecordBoxTextFrame frame = textFrame();
    // The frame may prescribe a width for the text part; where it gives none, the text gets its
    // own width plus the padding on both sides.
    const double text = frame.width(textWidth(boxText())).value_or(textWidth(boxText()) + 2 * frame.horizontalPadding());
    double width = text;
    // The same caption width plus 20 as in geometry(); the two must agree or the prompt loses
    // room. With a text part of 150 and a caption of 22 the sum is 150 + 0.5 + 42 = 192.5, which
    // is returned as 193.
    if (showsSplitBox()) width += kDividerWidth + textWidth(L(QStringLiteral("清空"))) + 20;
    const double height = lineHeight() + 2 * frame.verticalPadding();
    return {int(std::ceil(width)), int(std::ceil(height))};
}

HotkeyRecordField::Geometry HotkeyRecordField::geometry() const
{
    Geometry g;
    g.box = QRectF(QPointF(0, 0), QSizeF(size()));
    // A single box is one click target, and mirroring it would change nothing.
    if (!showsSplitBox()) {
        g.textLabel = g.box;
        return g;
    }
    const double clearWidth = textWidth(L(QStringLiteral("清空"))) + 20;
    // The clear button keeps its full width and the text part takes what is left, down to 0. In a
    // field 200 wide with a caption of 22, the clear part is 42, the text runs from 0 to 157.5,
    // the divider to 158 and the clear part to 200. Mirrored, the clear part runs from 0 to 42,
    // the divider to 42.5 and the text to 200.
    const double textWidthNow = std::max(0.0, g.box.width() - clearWidth - kDividerWidth);
    g.textLabel = QRectF(0, 0, textWidthNow, g.box.height());
    g.divider = QRectF(textWidthNow, 0, kDividerWidth, g.box.height());
    g.clearLabel = QRectF(textWidthNow + kDividerWidth, 0, clearWidth, g.box.height());
    // The clear button stays at the trailing end, which is the left one in a right-to-left page.
    for (QRectF* part : {&g.textLabel, &g.divider, &g.clearLabel}) *part = inDirection(*part, g.box.width(), layoutDirection());
    return g;
}

// --- Actions ---

void HotkeyRecordField::toggle()
{
    // The reasons of the last recording go before the flag flips, so a new one opens with the
    // plain prompt.
    invalid.reset();
    conflict = false;
    setRecording(!recording);
}

void HotkeyRecordField::stop()
{
    invalid.reset();
    conflict = false;
    setRecording(false);
}

void HotkeyRecordField::clear()
{
    // The callback is optional; recording ends with or without it.
    if (in.onCleared) in.onCleared();
    setRecording(false);
}

void HotkeyRecordField::setRecording(bool on)
{
    // The flag is set before sync(), because the recorder reads it through its binding during
    // update().
    recording = on;
    sync();
}

void HotkeyRecordField::sync()
{
    // The recorder's settings come before update(), so that it acts on the present inputs and not
    // on the previous ones.
    recorder.mode = in.mode;
    recorder.ignoreOwner = in.ignoreOwner;
    recorder.reservesSwitcherKeys = in.reservesSwitcherKeys;
    recorder.recordsEscape = in.recordsEscape;
    recorder.update();
    // After update(), since the recorder may have no capture view, or another one, once it has
    // followed the flag. A size change made further down reaches the view through resizeEvent().
    placeCaptureView();
    // Its ideal height always; its ideal width too unless it stretches across a form.
    const QSize ideal = sizeHint();
    setFixedHeight(ideal.height());
    if (in.fullWidth) {
        // Both limits are set, because an earlier pass without fullWidth pinned minimum and
        // maximum to one value; raising only the maximum would leave the old minimum in place.
        setMinimumWidth(ideal.width());
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(ideal.width());
    }
    updateGeometry();
    update();
}

void HotkeyRecordField::placeCaptureView()
{
    KeyCaptureView* view = recorder.view();
    // Nothing to place while the recorder has no view.
    if (!view) return;
    view->window = screens::Panel::windowNumberOf(*this);
    QWidget* content = screens::Panel::contentViewOf(*this);
    if (!content) return;
    // The capture view fills the field; the window measures from its lower-left corner, y up.
    const QRect inContent(mapTo(content, QPoint(0, 0)), size());
    // Flips y: in a content view 600 high, a field at y 100 and 24 high ends at 124 from the top,
    // so its lower edge lies at 600 − 124 = 476 from the bottom.
    view->boundsInWindow = {double(inContent.x()), double(content->height() - (inContent.y() + inContent.height())),
                            double(inContent.width()), double(inContent.height())};
}

// --- The recorder's results ---

void HotkeyRecordField::recorderInvalid(KeyRecorder::InvalidReason reason)
{
    switch (reason) {
    case KeyRecorder::InvalidReason::missingModifier: invalid = L(QStringLiteral("快捷键无效：至少需要两个键")); break;
    case KeyRecorder::InvalidReason::reservedKey: {
        // The switcher's side may not have set this function; the message then names no key.
        // Several keys are joined, as in "A / B".
        const auto& texts = switcherLink().reservedKeyDisplayTexts;
        const QString reserved = texts ? texts().join(QStringLiteral(" / ")) : QString();
        invalid = localizedTextFormat(QStringLiteral("录制快捷键时，%@ 为保留键，请勿使用。"), reserved);
        break;
    }
    }
    // Capture goes on.
    setRecording(true);
}

void HotkeyRecordField::recorderRecorded()
{
    // State and size are settled before the owner hears of the key, so what it reads from the
    // field in its callback is already the finished recording.
    invalid.reset();
    conflict = false;
    sync();
    if (in.onRecorded) in.onRecorded(recordedKeyCode, recordedModifiers);
}

void HotkeyRecordField::recorderConflict()
{
    // The conflict replaces an earlier refusal, and recording stays on for another try.
    invalid.reset();
    conflict = true;
    setRecording(true);
}

// --- Events ---

void HotkeyRecordField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on every show and not just the first: as hiding ends the recording, a field that starts
    // by itself starts again when it comes back.
    if (in.autoStartRecording) setRecording(true);
}

void HotkeyRecordField::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden field must not go on capturing keys.
    setRecording(false);
}

void HotkeyRecordField::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeCaptureView();
}

void HotkeyRecordField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCaptureView();
}

bool HotkeyRecordField::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Only the split box has a clear part, so the tip appears only while recording with a key
        // bound. The event is consumed either way, and QWidget's own tooltip handling is not
        // reached.
        if (partAt(help->pos()) == Part::clear) QToolTip::showText(help->globalPos(), L(QStringLiteral("清空快捷键")), this);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

HotkeyRecordField::Part HotkeyRecordField::partAt(QPointF point) const
{
    const Geometry g = geometry();
    // In the single box clearLabel is an empty rectangle, which contains no point, so the whole
    // box counts as text. A point strictly inside the divider belongs to neither part.
    if (g.clearLabel.contains(point)) return Part::clear;
    if (g.textLabel.contains(point)) return Part::text;
    return Part::none;
}

void HotkeyRecordField::mousePressEvent(QMouseEvent* event)
{
    // Another button pressed while the left one is held sets this to none and so calls off the
    // click.
    pressed = event->button() == Qt::LeftButton ? partAt(event->position()) : Part::none;
}

void HotkeyRecordField::mouseReleaseEvent(QMouseEvent* event)
{
    const Part part = pressed;
    pressed = Part::none;
    // A click counts only if press and release fall on the same part, measured against the present
    // layout. If the box splits or closes in between, the release is judged by the new parts.
    if (event->button() != Qt::LeftButton || part == Part::none || partAt(event->position()) != part) return;
    // A click on the text of a split box ends the recording and leaves the bound key as it is; in
    // the single box it starts or ends one.
    if (part == Part::clear) clear();
    else if (showsSplitBox()) stop();
    else toggle();
}

void HotkeyRecordField::keyPressEvent(QKeyEvent* event)
{
    // Space starts recording as a click does; once recording, the recorder takes every key.
    if (event->key() == Qt::Key_Space && !recording) return toggle();
    QWidget::keyPressEvent(event);
}

void HotkeyRecordField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double opacity = isEnabled() ? 1.0 : 0.5;
    const Geometry g = geometry();
    const RecordBoxTextFrame frame = textFrame();
    const QRectF textArea = g.textLabel.adjusted(frame.horizontalPadding(), 0, -frame.horizontalPadding(), 0);
    const QString text = boxText();
    const QColor fill = fillColor(), ink = textColor(), edge = borderColor();
    const QColor divider = withOpacity(systemColor(screens::SemanticColor::separator), 0.6);
    const QString clear = L(QStringLiteral("清空"));
    // Drawn again only when what it shows changes: a scrolling page repaints every field each frame.
    // The parts' places follow from the size, the split box and its caption, and the text frame.
    const QString look = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9x%10|%11|%12")
                             .arg(fill.rgba())
                             .arg(ink.rgba())
                             .arg(edge.rgba())
                             .arg(divider.rgba())
                             .arg(opacity)
                             .arg(showsSplitBox())
                             .arg(QStringLiteral("%1/%2").arg(int(frame.alignment())).arg(int(layoutDirection())))
                             .arg(frame.horizontalPadding())
                             .arg(width())
                             .arg(height())
                             .arg(clear, text);
    // The drawing below may be skipped while the look string stays the same, so whatever else it
    // comes to depend on has to go into that string, or the field would keep showing an old
    // picture.
    drawThroughPicture(painter, QRectF(rect()), look, picture, [&](QPainter& p) {
        // Set before save(), so it outlasts the restore() below and dims the border too.
        p.setOpacity(opacity);
        QPainterPath shape;
        shape.addRoundedRect(g.box, kCornerRadius, kCornerRadius);
        p.save();
        p.setClipPath(shape);
        p.fillRect(g.box, fill);
        p.setFont(boxFont());
        p.setPen(ink);
        // The text keeps to the page's leading side; a key chord ("⌥K") still reads left to right
        // there, a prompt in the language's own direction.
        const int align = QStyle::visualAlignment(layoutDirection(), frame.alignment()) |
                          (text.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
        p.drawText(textArea, align | Qt::TextSingleLine, QFontMetricsF(boxFont()).elidedText(text, Qt::ElideRight, textArea.width()));
        if (showsSplitBox()) {
            p.fillRect(g.divider, divider);
            p.drawText(g.clearLabel, Qt::AlignCenter | Qt::TextSingleLine, clear);
        }
        // Lifts the rounded clip before the border is stroked; its smooth outer edge would
        // otherwise be cut a second time.
        p.restore();
        // The 1-pt border, kept inside the field.
        QPainterPath border;
        // A 1-wide pen reaches 0.5 to each side of its path. Moved in by 0.5, the line covers just
        // the outermost unit, and the radius of 7.5 keeps its outer curve on the box's radius of
        // 8.
        border.addRoundedRect(g.box.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
        p.strokePath(border, QPen(edge, 1));
    });
}

} // namespace velmor
