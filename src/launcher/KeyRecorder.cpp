/*
 * Connects the owner's bound values with a capture view that is made on the first update().
 * Settings and the recording flag flow into the view through update(); results flow back through
 * the view's callbacks, which write the bindings first and call the owner's callback last, so the
 * owner finds the new state in place.
 */
#include "launcher/KeyRecorder.h"

#include "launcher/InvokeCopy.h"

namespace velmor {

KeyRecorder::KeyRecorder(Binding<bool> isRecording, Binding<events::KeyCode> keyCode,
                         Binding<events::ModifierFlags> modifiers, Binding<QString> keyDisplay)
    : isRecording(std::move(isRecording)), keyCode(std::move(keyCode)), modifiers(std::move(modifiers)),
      keyDisplay(std::move(keyDisplay))
{
}

void KeyRecorder::makeView()
{
    captureView = std::make_unique<KeyCaptureView>();
    // The view lives inside the recorder, so its callbacks may use `this`.
    captureView->onKeyEvent = [this](events::KeyCode k, events::ModifierFlags m, const QString& text) {
        keyCode.set(k);
        modifiers.set(m);
        keyDisplay.set(text);
        isRecording.set(false);
        update();
        invokeCopy(onRecorded);
    };
    // A refused press ends the recording but leaves the bound key, modifiers and text as they
    // were.
    captureView->onInvalidKeyEvent = [this](InvalidReason reason) {
        isRecording.set(false);
        update();
        invokeCopy(onInvalidRecording, reason);
    };
    // A conflicting key is written to the bindings just like an accepted one; only the callback
    // differs, so the owner has to undo it if it does not want the key.
    captureView->onConflictKeyEvent = [this](events::KeyCode k, events::ModifierFlags m, const QString& text) {
        keyCode.set(k);
        modifiers.set(m);
        keyDisplay.set(text);
        isRecording.set(false);
        update();
        invokeCopy(onConflict, k, m, text);
    };
    // No update() here: the view has already stopped by itself, so only the bound flag has to
    // catch up.
    captureView->onRecordingEnded = [this] {
        isRecording.set(false);
        invokeCopy(onRecordingEnded);
    };
}

void KeyRecorder::update()
{
    if (!captureView) makeView();
    captureView->mode = mode;
    captureView->ignoreOwner = ignoreOwner;
    captureView->reservesSwitcherKeys = reservesSwitcherKeys;
    captureView->recordsEscape = recordsEscape;
    // Comes last because it may start recording, which needs the settings above already in the
    // view.
    captureView->setRecording(isRecording.get());
}

} // namespace velmor
