#pragma once
// The one control that records a key: a rounded box showing the key now bound (or "录制"); a click
// (or Space while Tab has given it the focus) turns it into a prompt and the key recorder captures
// the next press. A refused press (too few
// keys, a key the switcher reserves) or a combination already taken shows its reason in orange and
// recording goes on; a usable key ends recording and goes to the owner through onRecorded. While
// recording with a key bound, a clear button beside the prompt removes it (onCleared). The field
// neither formats nor stores keys: the owner hands in the current key's text and keeps what it
// reports. Dimmed while disabled. Main thread.

#include "launcher/KeyRecorder.h"
#include "ui-kit/PixelPicture.h"
#include "ui-kit/RecordBoxTextFrame.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmor {

class HotkeyRecordField : public QWidget {
public:
    static constexpr double kCornerRadius = 8;
    static constexpr double kTextPoints = 11;
    static constexpr double kDividerWidth = 0.5;

    struct Inputs {
        QString displayText; // the bound key's text; empty when none is bound
        KeyRecorder::Mode mode = KeyRecorder::Mode::standard;
        std::optional<QString> ignoreOwner;
        bool reservesSwitcherKeys = false;
        bool recordsEscape = false;
        bool fullWidth = false;
        bool autoStartRecording = false;
        std::function<void(events::KeyCode keyCode, events::ModifierFlags modifiers)> onRecorded;
        std::function<void()> onCleared;
    };

    explicit HotkeyRecordField(Inputs inputs, QWidget* parent = nullptr);
    ~HotkeyRecordField() override;

    const Inputs& inputs() const { return in; }
    // New inputs from the owner (a new key text after a recording, say); the state stays.
    void setInputs(Inputs inputs);

    // State
    bool isRecording() const { return recording; }
    events::KeyCode keyCode() const { return recordedKeyCode; }
    events::ModifierFlags modifiers() const { return recordedModifiers; }
    const std::optional<QString>& invalidMessage() const { return invalid; }
    bool conflicted() const { return conflict; }

    // What the box shows now.
    bool hasProblem() const;
    QString boxText() const;
    QColor textColor() const;
    QColor fillColor() const;
    QColor borderColor() const;
    // The prompt and the clear button side by side: recording with a key bound.
    bool showsSplitBox() const;
    RecordBoxTextFrame textFrame() const { return {recording, in.fullWidth}; }

    // Where the parts lie in the field (the box fills it); the clear button and divider are empty
    // rectangles in the single box.
    struct Geometry {
        QRectF box;
        QRectF textLabel;
        QRectF divider;
        QRectF clearLabel;
        bool operator==(const Geometry&) const = default;
    };
    Geometry geometry() const;

    // The actions of the box's buttons.
    void toggle();
    void stop();
    void clear();

    // The recorder's refusals as it reports them: a refused press, a key already taken. Recording
    // goes on with the reason shown.
    void recorderInvalid(KeyRecorder::InvalidReason reason);
    void recorderConflict();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Part { none, text, clear };
    Part partAt(QPointF point) const;
    // The recorder follows the recording flag and the inputs; the view repaints and re-measures.
    void sync();
    // Tells the capture view which window it is in and where.
    void placeCaptureView();
    void setRecording(bool on);
    double textWidth(const QString& text) const;
    double lineHeight() const;

    void recorderRecorded();

    Inputs in;
    events::KeyCode recordedKeyCode = 0;
    events::ModifierFlags recordedModifiers = 0;
    bool recording = false;
    std::optional<QString> invalid;
    bool conflict = false;
    Part pressed = Part::none;
    KeyRecorder recorder;
    PixelPicture picture;
};

} // namespace velmor
