#pragma once
// Finds out, while a key is recorded, whether the pressed combination is another application's
// global hot key. Such a press never reaches this application as a key-down, so a listen-only tap
// watches every key-down at the device level and a press the recorder has not reported as delivered
// within 0.15 s is judged taken. Only the latest press can be judged. One per recording, owned by
// the capture view; main thread (the tap, the judgement and keyDelivered all run there).

#include "launcher/KeyRecorderMode.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/MainRunLoopTap.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class HotkeyConflictDetector {
public:
    using ConflictHandler = std::function<void(events::KeyCode keyCode, events::ModifierFlags modifiers, const QString& text)>;

    static constexpr dispatch::Seconds kJudgementDelay = 0.15;

    explicit HotkeyConflictDetector(KeyRecorderMode mode);
    ~HotkeyConflictDetector();
    HotkeyConflictDetector(const HotkeyConflictDetector&) = delete;
    HotkeyConflictDetector& operator=(const HotkeyConflictDetector&) = delete;

    // Whether it runs afterwards. Never in modifier-only mode; not without Accessibility or a tap.
    bool start();
    void stop();
    // The recorder saw the press: a pending judgement is dropped. The arguments are for the log.
    void keyDelivered(events::KeyCode keyCode, events::ModifierFlags modifiers);

    ConflictHandler onConflict;
    const KeyRecorderMode mode;
    bool isRunning() const { return running; }
    bool hasPendingJudgement() const { return pendingWorkItem != nullptr; }

private:
    void handleTapEvent(events::EventType type, const events::TapEvent& event);

    // The listen-only tap with its source in the main run loop, while running.
    std::optional<events::MainRunLoopTap> tap;
    bool running = false;
    dispatch::WorkItemPtr pendingWorkItem;
    events::ModifierFlags pendingModifiers = 0;
    // The tap's callback and the judgement hold the detector weakly through this.
    std::shared_ptr<HotkeyConflictDetector*> self;
};

} // namespace velmor
