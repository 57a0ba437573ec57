#pragma once
// The engine under the hot-key record field: while recording it takes key presses (or modifier
// presses) from this application's event stream, refuses presses without a modifier and keys the
// switcher reserves, asks the hot-key registry and a conflict detector whether the combination is
// taken, and keeps every global hot key of this system suspended so none can fire. Recording ends on
// a result (through the owner), a click outside the record box or outside the application, Esc in
// single-key mode, and loss of the keyboard focus.
//
// A plain object the record field's widget hosts: the widget tells it its window and its bounds in
// that window (y up, as event locations are) and forwards focus changes; everything else comes from
// event monitors. Main thread; the monitor handlers hold the view weakly.

#include "launcher/HotkeyConflictDetector.h"
#include "launcher/KeyRecorderInvalidReason.h"
#include "launcher/KeyRecorderMode.h"
#include "platform/Geometry.h"
#include "platform/events/AppEvent.h"
#include "platform/events/EventMonitor.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class KeyCaptureView {
public:
    using KeyHandler = std::function<void(events::KeyCode keyCode, events::ModifierFlags modifiers, const QString& text)>;

    // Installs the key-down and modifier-change monitors for the view's life.
    KeyCaptureView();
    // Removes every monitor and the detector; a view destroyed while recording resumes the hot keys.
    ~KeyCaptureView();
    KeyCaptureView(const KeyCaptureView&) = delete;
    KeyCaptureView& operator=(const KeyCaptureView&) = delete;

    KeyHandler onKeyEvent;
    std::function<void(KeyRecorderInvalidReason)> onInvalidKeyEvent;
    KeyHandler onConflictKeyEvent;
    // The view stopped recording by itself (a click outside, Esc, loss of focus): the owner's
    // recording flag must follow, or the next update would start recording again.
    std::function<void()> onRecordingEnded;

    KeyRecorderMode mode = KeyRecorderMode::standard;
    std::optional<QString> ignoreOwner;
    bool reservesSwitcherKeys = false;
    bool recordsEscape = false;

    // Where the host placed the view: our window's number and the view's bounds in it.
    std::optional<uint32_t> window;
    platform::ScreenRect boundsInWindow;

    bool isRecording() const { return recording; }
    // A change runs the start or the stop sequence; the same value does nothing.
    void setRecording(bool on);

    // Keyboard focus, as the host's window hands it around.
    bool acceptsFirstResponder() const { return recording; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return firstResponder; }

    events::ModifierFlags lastModifierFlags = 0;
    const HotkeyConflictDetector* conflictDetector() const { return detector.get(); }

private:
    void startRecording();
    void stopRecording();
    // A stop the view makes by itself.
    void endRecordingByItself();
    void installClickMonitors();
    void removeClickMonitors();

    std::optional<events::AppEvent> handleKeyDown(const events::AppEvent& event);
    std::optional<events::AppEvent> handleFlagsChanged(const events::AppEvent& event);
    std::optional<events::AppEvent> handleLocalClick(const events::AppEvent& event);
    void handleGlobalClick();
    void handleDetectedConflict(events::KeyCode keyCode, events::ModifierFlags modifiers, const QString& text);

    bool recording = false;
    bool firstResponder = false;
    std::optional<events::EventMonitor> keyMonitor;
    std::optional<events::EventMonitor> flagsMonitor;
    std::optional<events::EventMonitor> localMouseMonitor;
    std::optional<events::EventMonitor> globalMouseMonitor;
    std::unique_ptr<HotkeyConflictDetector> detector;
    std::shared_ptr<KeyCaptureView*> self;
};

} // namespace velmor
