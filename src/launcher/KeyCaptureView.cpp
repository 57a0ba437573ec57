/*
 * Turns this application's key events into recording results. setRecording brackets a recording:
 * the start suspends the registered hot keys, lets Command-Tab through and sets up the conflict
 * detector and click monitors, and the stop undoes this. In between, handleKeyDown or
 * handleFlagsChanged, depending on the mode, reports a result, a conflict or a refusal to the
 * owner. The owner may destroy the view inside such a callback, so callbacks are called as copies
 * and members are left alone afterwards. Clicks outside, Escape and focus loss go through
 * endRecordingByItself, which also tells the owner.
 */
#include "launcher/KeyCaptureView.h"

#include "launcher/AllAppsCommandTabBlocker.h"
#include "launcher/GlobalHotkeyRegistry.h"
#include "launcher/InvokeCopy.h"
#include "launcher/KeyDisplay.h"
#include "launcher/SwitcherLink.h"
#include "platform/Diagnostics.h"
#include "platform/dispatch/Dispatch.h"
#include "services/AppLog.h"
#include "services/AppServices.h"

namespace velmor {

using namespace events;

namespace {

// Left, right and other mouse-down.
constexpr EventMask kClickMask = eventMask(kEventLeftMouseDown) | eventMask(kEventRightMouseDown) |
                                 eventMask(kEventOtherMouseDown);

// Null once the view is destroyed. The cell does not keep the view alive, so the pointer must not
// be kept past a call that may destroy it.
KeyCaptureView* lock(const std::weak_ptr<KeyCaptureView*>& weak)
{
    auto alive = weak.lock();
    return alive ? *alive : nullptr;
}

// Coordinates as the log has always printed them: "12.0", "12.5".
QString coordinate(double v)
{
    QString s = QString::number(v, 'g', 15);
    // The 'g' format drops a trailing ".0": 12.0 prints as "12" and gets it back, while 12.5 and
    // exponent forms such as "1e+20" stay as they are.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
    return s;
}

// The modifier a modifier-only recording takes from newly pressed ones, in the order control,
// option, shift, command, with its symbol.
struct ModifierKey {
    ModifierFlags flag;
    const char* symbol;
};
constexpr ModifierKey kModifierPriority[] = {
    {kControlFlag, "⌃"}, {kOptionFlag, "⌥"}, {kShiftFlag, "⇧"}, {kCommandFlag, "⌘"}};

bool isReservedSwitcherKey(KeyCode keyCode)
{
    // While the switcher link has no such function set, no key counts as reserved.
    const auto& reserved = switcherLink().isReservedActionKey;
    return reserved && reserved(keyCode);
}

} // namespace

KeyCaptureView::KeyCaptureView() : self(std::make_shared<KeyCaptureView*>(this))
{
    std::weak_ptr<KeyCaptureView*> weak = self;
    // Returning the event passes it on to the application and returning none consumes it, so with
    // the view gone keys flow on unchanged.
    keyMonitor = addLocalMonitor(eventMask(kEventKeyDown), [weak](const AppEvent& event) -> std::optional<AppEvent> {
        KeyCaptureView* view = lock(weak);
        return view ? view->handleKeyDown(event) : std::optional<AppEvent>(event);
    });
    flagsMonitor = addLocalMonitor(eventMask(kEventFlagsChanged), [weak](const AppEvent& event) -> std::optional<AppEvent> {
        KeyCaptureView* view = lock(weak);
        return view ? view->handleFlagsChanged(event) : std::optional<AppEvent>(event);
    });
}

KeyCaptureView::~KeyCaptureView()
{
    *self = nullptr;
    keyMonitor.reset();
    flagsMonitor.reset();
    detector.reset();
    removeClickMonitors();
    // Suspension is counted: a view that dies while recording gives its level back.
    if (recording && AppServices::exists()) {
        // The two counted levels are given back directly, without the stop sequence and without
        // telling the owner.
        GlobalHotkeyRegistry::shared().resumeAll();
        AllAppsCommandTabBlocker::shared().endPassThrough();
    }
}

void KeyCaptureView::setRecording(bool on)
{
    // Keeps suspend and resume paired. Two starts in a row would add two levels and one stop would
    // remove only one, leaving the hot keys off.
    if (on == recording) return;
    recording = on;
    if (on) startRecording();
    else stopRecording();
}

void KeyCaptureView::startRecording()
{
    appLog(QStringLiteral("[KeyRecorder] isRecording false -> true"));
    // Our own hot keys must be off the system while recording: one still registered would not
    // arrive here as a key-down, and the detector would take it for another application's.
    GlobalHotkeyRegistry::shared().suspendAll();
    // The Command-Tab tap keeps working through other suspensions (the tutorial needs it), but a
    // recording must see Command-Tab like any other key.
    AllAppsCommandTabBlocker::shared().beginPassThrough();
    // A modifier already held at the start therefore counts as newly pressed at the next change.
    lastModifierFlags = 0;

    detector.reset();
    auto next = std::make_unique<HotkeyConflictDetector>(mode);
    std::weak_ptr<KeyCaptureView*> weak = self;
    next->onConflict = [weak](KeyCode keyCode, ModifierFlags modifiers, const QString& text) {
        if (KeyCaptureView* view = lock(weak)) view->handleDetectedConflict(keyCode, modifiers, text);
    };
    // A detector that did not start is discarded, and the recording runs without one; hence the
    // null checks wherever it is used.
    if (next->start()) detector = std::move(next);

    // By the next main-queue turn the view may be gone or without a window, and
    // becomeFirstResponder refuses if recording has stopped meanwhile.
    dispatch::main().async([weak] {
        KeyCaptureView* view = lock(weak);
        if (view && view->window) view->becomeFirstResponder();
    });
    installClickMonitors();
}

void KeyCaptureView::stopRecording()
{
    appLog(QStringLiteral("[KeyRecorder] isRecording true -> false"));
    GlobalHotkeyRegistry::shared().resumeAll();
    AllAppsCommandTabBlocker::shared().endPassThrough();
    // This can run inside the detector's own conflict call. That call uses a copy of the handler
    // and does not touch the detector after it returns.
    detector.reset();
    removeClickMonitors();
}

void KeyCaptureView::endRecordingByItself()
{
    // A queued click and a loss of focus can both ask for the end; the second finds recording off,
    // so the owner is told once.
    if (!recording) return;
    // Recording is already off when the owner hears of it, so an owner that answers with
    // setRecording(false) changes nothing.
    setRecording(false);
    invokeCopy(onRecordingEnded);
}

bool KeyCaptureView::becomeFirstResponder()
{
    firstResponder = recording;
    return firstResponder;
}

bool KeyCaptureView::resignFirstResponder()
{
    appLog(QStringLiteral("[KeyRecorder] resignFirstResponder 触发，退出录制"));
    firstResponder = false;
    // The owner may destroy the view in here, so only a constant is returned afterwards.
    endRecordingByItself();
    return true;
}

// --- Keys ---

std::optional<AppEvent> KeyCaptureView::handleKeyDown(const AppEvent& event)
{
    VELMOR_CHECK(dispatch::isMainThread(), return event);
    if (!recording) return event;
    const ModifierFlags flags = event.modifierFlags;
    const KeyCode keyCode = event.keyCode;
    switch (mode) {
    case KeyRecorderMode::standard:
        // The press is consumed although it is refused. The detector starts no judgement for a
        // press without modifiers, so there is nothing to cancel for it.
        if (!(flags & kFourModifiersMask)) {
            invokeCopy(onInvalidKeyEvent, KeyRecorderInvalidReason::missingModifier);
            return std::nullopt;
        }
        if (reservesSwitcherKeys && isReservedSwitcherKey(keyCode)) {
            // The press did arrive, so its judgement is dropped before the refusal. Otherwise the
            // detector would also report it as a conflict after its delay.
            if (detector) detector->keyDelivered(keyCode, flags & kDeviceIndependentFlagsMask);
            appLog(QStringLiteral("[KeyRecorder] 切换器保留键，不允许组合录制 keyCode=%1").arg(keyCode));
            invokeCopy(onInvalidKeyEvent, KeyRecorderInvalidReason::reservedKey);
            return std::nullopt;
        }
        break;
    case KeyRecorderMode::modifierOnly: return event; // recorded from modifier changes
    case KeyRecorderMode::singleKey:
        // With recordsEscape set, Escape falls through and is recorded like any other key.
        if (keyCode == key::kEscape && !recordsEscape) {
            endRecordingByItself();
            return std::nullopt;
        }
        break;
    }

    // Only shift, control, option and command are kept: caps lock, the numeric-pad and function
    // bits say nothing about the combination and would never match the key again.
    const ModifierFlags modifiers = flags & kFourModifiersMask;
    // Must come before the owner's callbacks, which may end the recording and destroy the
    // detector. Without it, an accepted press would be judged taken 0.15 s later.
    if (detector) detector->keyDelivered(keyCode, modifiers);
    const QString text = hotkeyDisplayText(keyCode, modifiers);
    // The registry keeps its entries while suspended, so this finds our own combinations although
    // the system holds none of them now. ignoreOwner lets a field record the combination it
    // already has.
    if (GlobalHotkeyRegistry::shared().isRegistered(keyCode, modifiers, ignoreOwner)) {
        appLog(QStringLiteral("[KeyRecorder] 快捷键被本应用占用 keyCode=%1 mods=%2 ignoreOwner=%3")
                   .arg(keyCode)
                   .arg(modifiers)
                   .arg(ignoreOwner.value_or(QStringLiteral("nil"))));
        invokeCopy(onConflictKeyEvent, keyCode, modifiers, text);
    } else {
        invokeCopy(onKeyEvent, keyCode, modifiers, text);
    }
    return std::nullopt;
}

std::optional<AppEvent> KeyCaptureView::handleFlagsChanged(const AppEvent& event)
{
    VELMOR_CHECK(dispatch::isMainThread(), return event);
    const ModifierFlags current = event.modifierFlags & kFourModifiersMask;
    // The flags are tracked outside modifier-only recording too, but the event passes on
    // untouched.
    if (!recording || mode != KeyRecorderMode::modifierOnly) {
        lastModifierFlags = current;
        return event;
    }
    // Only bits that were not set before remain: with Shift held, adding Command leaves Command
    // alone.
    const ModifierFlags pressed = current & ~lastModifierFlags;
    // Stored before the callback, which may stop the recording or destroy the view.
    lastModifierFlags = current;
    if (!pressed) return event; // a release records nothing
    for (const ModifierKey& m : kModifierPriority) {
        if (!(pressed & m.flag)) continue;
        // One change reports one modifier, with key code 0 because no other key is involved. If
        // Control and Command arrive together, Control is reported.
        invokeCopy(onKeyEvent, KeyCode(0), m.flag, QString::fromUtf8(m.symbol));
        break;
    }
    return std::nullopt;
}

void KeyCaptureView::handleDetectedConflict(KeyCode keyCode, ModifierFlags modifiers, const QString& text)
{
    // The owner gets the same callback as for a combination held in our own registry.
    if (!recording) return;
    appLog(QStringLiteral("[KeyRecorder] 快捷键被全局占用 keyCode=%1 mods=%2").arg(keyCode).arg(modifiers));
    invokeCopy(onConflictKeyEvent, keyCode, modifiers, text);
}

// --- Clicks ---

void KeyCaptureView::installClickMonitors()
{
    removeClickMonitors();
    std::weak_ptr<KeyCaptureView*> weak = self;
    // The local monitor sees clicks in this application and could consume them; the global one
    // only observes clicks that go to other applications.
    localMouseMonitor = addLocalMonitor(kClickMask, [weak](const AppEvent& event) -> std::optional<AppEvent> {
        if (KeyCaptureView* view = lock(weak)) return view->handleLocalClick(event);
        return event;
    });
    globalMouseMonitor = addGlobalMonitor(kClickMask, [weak](const AppEvent&) {
        if (KeyCaptureView* view = lock(weak)) view->handleGlobalClick();
    });
    appLog(QStringLiteral("[KeyRecorder] 本地点击监听已安装 local=%1").arg(describe(localMouseMonitor)));
    appLog(QStringLiteral("[KeyRecorder] 全局点击监听已安装 global=%1").arg(describe(globalMouseMonitor)));
}

void KeyCaptureView::removeClickMonitors()
{
    // Nothing is logged when no monitor is installed, as when the view is destroyed after a normal
    // stop.
    if (!localMouseMonitor && !globalMouseMonitor) return;
    appLog(QStringLiteral("[KeyRecorder] 移除点击监听 local=%1 global=%2")
               .arg(describe(localMouseMonitor), describe(globalMouseMonitor)));
    localMouseMonitor.reset();
    globalMouseMonitor.reset();
}

std::optional<AppEvent> KeyCaptureView::handleLocalClick(const AppEvent& event)
{
    VELMOR_CHECK(dispatch::isMainThread(), return event);
    if (!recording) return event;
    // The click must be in our window and inside the bounds. Until the host has set a window,
    // every local click counts as outside.
    if (window && event.windowNumber == window && boundsInWindow.contains(event.locationInWindow)) {
        const platform::ScreenRect& f = boundsInWindow;
        appLog(QStringLiteral("[KeyRecorder] 点击在录制框内，不退出 loc=(%1, %2) frame=(%3, %4, %5, %6)")
                   .arg(coordinate(event.locationInWindow.x), coordinate(event.locationInWindow.y), coordinate(f.x),
                        coordinate(f.y), coordinate(f.width), coordinate(f.height)));
        return event;
    }
    appLog(QStringLiteral("[KeyRecorder] 点击录制框外，退出录制 type=%1").arg(event.type));
    // After the click has been handled.
    std::weak_ptr<KeyCaptureView*> weak = self;
    dispatch::main().async([weak] {
        if (KeyCaptureView* view = lock(weak)) view->endRecordingByItself();
    });
    // The click passes on, so the control under it still reacts.
    return event;
}

void KeyCaptureView::handleGlobalClick()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    appLog(QStringLiteral("[KeyRecorder] 应用外点击，退出录制"));
    std::weak_ptr<KeyCaptureView*> weak = self;
    // Recording may have ended by the time this runs, or never have been on; endRecordingByItself
    // checks that.
    dispatch::main().async([weak] {
        if (KeyCaptureView* view = lock(weak)) view->endRecordingByItself();
    });
}

} // namespace velmor
