#pragma once
// The key recorder as its owner (the hot-key record field) uses it: bound values for the recording
// flag and the recorded key, the recording settings, and result callbacks. It hosts one capture view
// and keeps it in step with the bound values: the owner calls update() after changing them, as does
// the recorder after writing them itself. A result writes the key and clears the bound flag; a stop
// the view makes by itself (a click outside, Esc, loss of focus) clears the bound flag too. Main
// thread.

#include "launcher/KeyCaptureView.h"
#include "launcher/KeyRecorderInvalidReason.h"
#include "launcher/KeyRecorderMode.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class KeyRecorder {
public:
    using Mode = KeyRecorderMode;
    using InvalidReason = KeyRecorderInvalidReason;

    // A value the owner keeps, read and written through the owner.
    template <class T>
    struct Binding {
        std::function<T()> get;
        std::function<void(const T&)> set;
        static Binding to(T& field)
        {
            return {[&field] { return field; }, [&field](const T& v) { field = v; }};
        }
    };

    KeyRecorder(Binding<bool> isRecording, Binding<events::KeyCode> keyCode, Binding<events::ModifierFlags> modifiers,
                Binding<QString> keyDisplay);
    KeyRecorder(const KeyRecorder&) = delete;
    KeyRecorder& operator=(const KeyRecorder&) = delete;

    Binding<bool> isRecording;
    Binding<events::KeyCode> keyCode;
    Binding<events::ModifierFlags> modifiers;
    Binding<QString> keyDisplay;
    Mode mode = Mode::standard;
    std::optional<QString> ignoreOwner;
    bool reservesSwitcherKeys = false;
    bool recordsEscape = false;
    std::function<void(InvalidReason)> onInvalidRecording;
    std::function<void()> onRecorded;
    std::function<void(events::KeyCode, events::ModifierFlags, const QString&)> onConflict;
    // Recording ended without a result (the view stopped by itself); the bound flag is already false.
    std::function<void()> onRecordingEnded;

    // Creates the view on first use, then copies the settings and the bound recording flag into it
    // (a change starts or stops recording).
    void update();
    KeyCaptureView* view() { return captureView.get(); }

private:
    void makeView();

    std::unique_ptr<KeyCaptureView> captureView;
};

} // namespace velmor
