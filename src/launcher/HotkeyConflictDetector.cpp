/*
 * Sets a key-down tap against a short timer: a key-down that the recording mode can use replaces
 * the pending judgement, and keyDelivered cancels it once the recorder has received the press. A
 * judgement that outlives the delay logs the conflict and calls onConflict. start() must succeed
 * before events arrive; stop() cancels the judgement and drops the tap. The tap callback and the
 * judgement reach the detector through a shared cell that the destructor sets to null.
 */
#include "launcher/HotkeyConflictDetector.h"

#include "launcher/KeyDisplay.h"
#include "platform/ax/Accessibility.h"
#include "services/AppLog.h"

#include <algorithm>

namespace velmor {

using namespace events;

namespace {

HotkeyConflictDetector* lock(const std::weak_ptr<HotkeyConflictDetector*>& weak)
{
    auto alive = weak.lock();
    return alive ? *alive : nullptr;
}

} // namespace

HotkeyConflictDetector::HotkeyConflictDetector(KeyRecorderMode mode)
    : mode(mode), self(std::make_shared<HotkeyConflictDetector*>(this))
{
}

// The cell is cleared before anything else, so a callback that still holds it finds null instead
// of a half-destroyed detector.
HotkeyConflictDetector::~HotkeyConflictDetector()
{
    *self = nullptr;
    stop();
}

bool HotkeyConflictDetector::start()
{
    if (running) return true;
    if (mode == KeyRecorderMode::modifierOnly) return false;
    // False means that this recording goes on without conflict detection, not that it fails.
    if (!ax::isProcessTrusted()) {
        appLog(QStringLiteral("[KeyRecorder] 冲突检测不可用：未授予辅助功能权限，本次回退普通录制"));
        return false;
    }
    std::weak_ptr<HotkeyConflictDetector*> weak = self;
    auto installed = MainRunLoopTap::install(TapLocation::hid, TapPlacement::headInsert, TapOptions::listenOnly,
                                             eventMask(kEventKeyDown),
                                             [weak](EventType type, const TapEvent& event) -> std::optional<TapEvent> {
                                                 if (HotkeyConflictDetector* d = lock(weak)) d->handleTapEvent(type, event);
                                                 return event;
                                             });
    if (auto* failure = std::get_if<MainRunLoopTap::Failure>(&installed)) {
        appLog(*failure == MainRunLoopTap::Failure::tapCreate
                   ? QStringLiteral("[KeyRecorder] 冲突检测 tap 创建失败，本次回退普通录制")
                   : QStringLiteral("[KeyRecorder] 冲突检测 runloop source 创建失败，本次回退普通录制"));
        return false;
    }
    tap = std::move(std::get<MainRunLoopTap>(installed));
    running = true;
    appLog(QStringLiteral("[KeyRecorder] 冲突检测 tap 已启动 mode=%1").arg(caseName(mode)));
    return true;
}

void HotkeyConflictDetector::stop()
{
    // The queue may still hold the item, so it is cancelled and not merely dropped.
    if (pendingWorkItem) pendingWorkItem->cancel();
    pendingWorkItem.reset();
    tap.reset();
    if (running) {
        running = false;
        appLog(QStringLiteral("[KeyRecorder] 冲突检测 tap 已停止"));
    }
}

void HotkeyConflictDetector::keyDelivered(KeyCode keyCode, ModifierFlags modifiers)
{
    if (!pendingWorkItem) return;
    appLog(QStringLiteral("[KeyRecorder] 按键已投递本 App，取消冲突判定 keyCode=%1 mods=%2").arg(keyCode).arg(modifiers));
    pendingWorkItem->cancel();
    pendingWorkItem.reset();
}

void HotkeyConflictDetector::handleTapEvent(EventType type, const TapEvent& event)
{
    // These two types report that the system has switched the tap off and carry no key. Without
    // switching it on again, the rest of the recording would go unjudged.
    if (type == kEventTapDisabledByTimeout || type == kEventTapDisabledByUserInput) {
        if (tap) tap->enable(true);
        return;
    }
    if (type != kEventKeyDown) return;
    // Values outside the range are pinned to its nearer end: -1 becomes 0 and 70000 becomes 65535.
    const auto keyCode = static_cast<KeyCode>(std::clamp<int64_t>(event.integerField(kKeyboardEventKeycodeField), 0, 0xFFFF));
    const ModifierFlags flags = event.flags & kFourModifiersMask;
    switch (mode) {
    case KeyRecorderMode::standard:
        if (flags == 0) return; // the recorder refuses it anyway
        break;
    case KeyRecorderMode::singleKey:
        if (keyCode == key::kEscape) return;
        break;
    case KeyRecorderMode::modifierOnly: return;
    }
    const QString text = hotkeyDisplayText(keyCode, flags);
    // With presses at 0 s and 0.1 s, the first judgement is cancelled before its time at 0.15 s
    // and the second falls due at 0.25 s.
    if (pendingWorkItem) pendingWorkItem->cancel();
    pendingModifiers = flags;
    std::weak_ptr<HotkeyConflictDetector*> weak = self;
    pendingWorkItem = dispatch::WorkItem::create([weak, keyCode, flags, text] {
        HotkeyConflictDetector* d = lock(weak);
        if (!d || !d->running) return;
        // Cleared before the handler runs, so no judgement counts as pending while the handler
        // works.
        d->pendingWorkItem.reset();
        appLog(QStringLiteral("[KeyRecorder] 检测到快捷键被占用 keyCode=%1 mods=%2").arg(keyCode).arg(flags));
        // The handler may end the recording and so destroy this detector: call a copy.
        const ConflictHandler handler = d->onConflict;
        if (handler) handler(keyCode, d->pendingModifiers, text);
    });
    dispatch::main().asyncAfter(kJudgementDelay, pendingWorkItem);
}

} // namespace velmor
