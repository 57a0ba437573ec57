// The simulated keyboard and mouse, and the path every injected event travels: taps, hot keys,
// then the application the event goes to.

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/Events.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"

namespace velmor::sim {

using namespace events;

namespace {

// Modifier keys in the order fingers press them; released in reverse.
constexpr ModifierFlags kModifierOrder[] = {kControlFlag, kOptionFlag, kShiftFlag, kCommandFlag,
                                            kFunctionFlag, kCapsLockFlag, kNumericPadFlag};

bool isKeyboardType(EventType type)
{
    return type == kEventKeyDown || type == kEventKeyUp || type == kEventFlagsChanged || type == kEventSystemDefined;
}

// A key-repeat setting of the global domain in sixtieths of a second ("25", 25 or 25.0), else the default.
double repeatSetting(const QString& key, double fallbackSixtieths)
{
    double sixtieths = fallbackSixtieths;
    if (auto stored = defaults::globalDomain().get(key)) {
        if (auto d = stored->asDouble()) sixtieths = *d;
        else if (auto s = stored->asString()) {
            bool ok = false;
            const double parsed = s->toDouble(&ok);
            if (ok) sixtieths = parsed;
        }
    }
    if (!(sixtieths >= 1)) sixtieths = fallbackSixtieths;
    return sixtieths / 60.0;
}

} // namespace

QString EventsBackend::Fate::name(To to)
{
    switch (to) {
    case To::tap: return QStringLiteral("tap");
    case To::hotkey: return QStringLiteral("hotkey");
    case To::monitor: return QStringLiteral("monitor");
    case To::app: return QStringLiteral("app");
    }
    return {};
}

TapEvent EventsBackend::keyEvent(EventType type, KeyCode code, bool autorepeat) const
{
    TapEvent e;
    e.type = type;
    e.keyCode = code;
    e.autorepeat = autorepeat;
    e.flags = desktop.withWorld([](const World& w) { return w.modifierFlags; });
    std::lock_guard lock(mutex);
    e.location = pointer;
    return e;
}

// --- Keyboard ---

void EventsBackend::keyDown(KeyCode code)
{
    {
        std::lock_guard lock(mutex);
        heldKeys.insert(code);
    }
    cancelRepeat();
    deliver(keyEvent(kEventKeyDown, code, false));
    scheduleRepeat(code, repeatSetting(QStringLiteral("InitialKeyRepeat"), 25));
}

void EventsBackend::keyUp(KeyCode code)
{
    {
        std::lock_guard lock(mutex);
        heldKeys.erase(code);
    }
    cancelRepeat();
    deliver(keyEvent(kEventKeyUp, code, false));
}

bool EventsBackend::isKeyHeld(KeyCode code) const
{
    std::lock_guard lock(mutex);
    return heldKeys.count(code) > 0;
}

void EventsBackend::scheduleRepeat(KeyCode code, double delay)
{
    auto item = dispatch::WorkItem::create([this, code] {
        if (!isKeyHeld(code)) return;
        deliver(keyEvent(kEventKeyDown, code, true));
        scheduleRepeat(code, repeatSetting(QStringLiteral("KeyRepeat"), 6));
    });
    {
        std::lock_guard lock(mutex);
        repeatItem = item;
    }
    dispatch::main().asyncAfter(delay, item);
}

void EventsBackend::cancelRepeat()
{
    std::shared_ptr<dispatch::WorkItem> item;
    {
        std::lock_guard lock(mutex);
        item = std::move(repeatItem);
    }
    if (item) item->cancel();
}

void EventsBackend::setModifierState(ModifierFlags flags, KeyCode changedKey)
{
    desktop.mutate([flags](World& w, Effects&) { w.modifierFlags = flags; });
    deliver(keyEvent(kEventFlagsChanged, changedKey, false));
}

void EventsBackend::pressModifiers(ModifierFlags flags)
{
    for (ModifierFlags bit : kModifierOrder) {
        const ModifierFlags held = currentModifierFlags();
        if (!(flags & bit) || (held & bit)) continue;
        setModifierState(held | bit, modifierKeyCode(bit).value_or(0));
    }
}

void EventsBackend::releaseModifiers(ModifierFlags flags)
{
    for (auto it = std::rbegin(kModifierOrder); it != std::rend(kModifierOrder); ++it) {
        const ModifierFlags bit = *it;
        const ModifierFlags held = currentModifierFlags();
        if (!(flags & bit) || !(held & bit)) continue;
        setModifierState(held & ~bit, modifierKeyCode(bit).value_or(0));
    }
}

void EventsBackend::setModifiers(ModifierFlags flags)
{
    releaseModifiers(currentModifierFlags() & ~flags);
    pressModifiers(flags);
}

void EventsBackend::pressKey(const KeyChord& chord)
{
    const ModifierFlags heldBefore = currentModifierFlags();
    pressModifiers(chord.modifierFlags);
    if (chord.keyCode) {
        keyDown(*chord.keyCode);
        keyUp(*chord.keyCode);
    }
    releaseModifiers(chord.modifierFlags & ~heldBefore);
}

void EventsBackend::mediaKey(int keyType)
{
    for (int state : {0x0A00, 0x0B00}) {
        TapEvent e = keyEvent(kEventSystemDefined, 0, false);
        e.subtype = kSystemDefinedAuxControlButtons;
        e.data1 = (int64_t(keyType) << 16) | state;
        deliver(e);
    }
}

// --- Mouse ---

void EventsBackend::moveMouse(platform::ServerPoint point)
{
    {
        std::lock_guard lock(mutex);
        pointer = point;
    }
    deliver(keyEvent(kEventMouseMoved, 0, false));
}

void EventsBackend::mouseDown(platform::ServerPoint point, MouseButton button)
{
    {
        std::lock_guard lock(mutex);
        pointer = point;
    }
    const EventType type = button == MouseButton::left    ? kEventLeftMouseDown
                           : button == MouseButton::right ? kEventRightMouseDown
                                                          : kEventOtherMouseDown;
    deliver(keyEvent(type, 0, false));
}

void EventsBackend::mouseUp(platform::ServerPoint point, MouseButton button)
{
    {
        std::lock_guard lock(mutex);
        pointer = point;
    }
    const EventType type = button == MouseButton::left    ? kEventLeftMouseUp
                           : button == MouseButton::right ? kEventRightMouseUp
                                                          : kEventOtherMouseUp;
    deliver(keyEvent(type, 0, false));
}

void EventsBackend::click(platform::ServerPoint point, MouseButton button)
{
    mouseDown(point, button);
    mouseUp(point, button);
}

void EventsBackend::scroll(double dy, bool precise, bool momentum)
{
    TapEvent e = keyEvent(kEventScrollWheel, 0, false);
    e.scrollDeltaY = dy;
    e.preciseScroll = precise;
    e.momentumPhase = momentum ? 2 : 0;
    deliver(e);
}

// --- The path of one event ---

void EventsBackend::deliver(TapEvent event)
{
    Fate fate;
    fate.time = dispatch::uptime();
    int swallowedBy = -1;
    if (!passTaps(event, swallowedBy)) {
        fate.event = event;
        fate.to = Fate::To::tap;
        note(std::move(fate));
        return;
    }
    fate.event = event;
    if ((event.type == kEventKeyDown || event.type == kEventKeyUp) && takeByHotKey(event, fate)) {
        note(std::move(fate));
        return;
    }
    deliverToApplication(event, fate);
    note(std::move(fate));
}

bool EventsBackend::passTaps(TapEvent& event, int& swallowedBy)
{
    std::vector<std::shared_ptr<Tap>> order;
    {
        std::lock_guard lock(mutex);
        order = tapOrder;
    }
    for (size_t i = 0; i < order.size(); ++i) {
        const auto& t = order[i];
        TapCallback callback;
        {
            // A callback earlier in this event may have removed or disabled a tap.
            std::lock_guard lock(mutex);
            if (!t->receives(event.type)) continue;
            callback = t->callback;
        }
        std::optional<TapEvent> result = callback(event.type, event);
        if (t->options == TapOptions::listenOnly) continue;
        if (!result) {
            swallowedBy = static_cast<int>(i);
            return false;
        }
        event = *result;
    }
    return true;
}

bool EventsBackend::takeByHotKey(const TapEvent& event, Fate& fate)
{
    const int32_t ownPid = desktop.ownPid();
    HotKeyHandler h;
    std::optional<HotKeyEvent> toSend;
    {
        std::lock_guard lock(mutex);
        if (event.type == kEventKeyUp) {
            auto held = heldHotKeys.find(event.keyCode);
            if (held == heldHotKeys.end()) return false;
            const HeldHotKey taken = held->second;
            heldHotKeys.erase(held);
            fate.to = Fate::To::hotkey;
            fate.pid = taken.foreignPid.value_or(ownPid);
            if (taken.foreignPid) return true;
            auto reg = registrations.find(taken.ref.value);
            if (reg == registrations.end()) return true; // unregistered while held: the release is lost
            toSend.emplace(kEventHotKeyReleased, reg->second.id);
            h = handler;
        } else {
            if (event.autorepeat) {
                // Hot keys do not repeat: the repeats of a held hot key are consumed.
                auto held = heldHotKeys.find(event.keyCode);
                if (held == heldHotKeys.end()) return false;
                fate.to = Fate::To::hotkey;
                fate.pid = held->second.foreignPid.value_or(ownPid);
                return true;
            }
            const uint32_t mods = carbonModifiers(event.flags);
            for (const Foreign& f : foreign) {
                if (f.keyCode != event.keyCode || f.carbonModifiers != mods) continue;
                heldHotKeys[event.keyCode] = HeldHotKey{f.pid, {}};
                fate.to = Fate::To::hotkey;
                fate.pid = f.pid;
                return true;
            }
            const Registration* match = nullptr;
            for (const auto& [ref, r] : registrations) {
                if (r.keyCode == event.keyCode && r.carbonModifiers == mods) {
                    match = &r;
                    break;
                }
            }
            if (!match) return false;
            heldHotKeys[event.keyCode] = HeldHotKey{std::nullopt, match->ref};
            toSend.emplace(kEventHotKeyPressed, match->id);
            h = handler;
        }
    }
    fate.to = Fate::To::hotkey;
    fate.pid = ownPid;
    const OSStatus status = h ? h(*toSend) : eventNotHandledErr;
    if (status == eventNotHandledErr) {
        // The handler declined: the event travels on to the application.
        std::lock_guard lock(mutex);
        if (event.type == kEventKeyDown) heldHotKeys.erase(event.keyCode);
        fate.pid.reset();
        return false;
    }
    return true;
}

void EventsBackend::deliverToApplication(const TapEvent& event, Fate& fate)
{
    struct Target {
        int32_t pid = 0;
        std::optional<uint32_t> wid;
        platform::ServerRect windowFrame;
        bool trusted = false;
        int32_t ownPid = 0;
    };
    const bool keyboard = isKeyboardType(event.type);
    const Target target = desktop.withWorld([&](const World& w) {
        Target t;
        t.trusted = w.trusted;
        t.ownPid = w.ownPid;
        if (keyboard) {
            t.pid = w.activePid.value_or(0);
            return t;
        }
        // Mouse events go to the window under the pointer, else to the desktop (Finder's).
        for (const Window& win : w.windows) {
            if (win.closed || !w.isOnScreen(win) || !win.frame.contains(event.location)) continue;
            t.pid = win.pid;
            t.wid = win.wid;
            t.windowFrame = win.frame;
            return t;
        }
        t.pid = w.activePid.value_or(0);
        for (const App& a : w.apps)
            if (!a.terminated && a.bundleId == QLatin1String("com.apple.finder")) t.pid = a.pid;
        return t;
    });
    fate.to = Fate::To::app;
    fate.pid = target.pid;

    std::optional<AppEvent> appEvent = event.asAppEvent();
    if (!appEvent) return;
    const bool ours = target.pid == target.ownPid;
    if (ours && target.wid) {
        appEvent->windowNumber = target.wid;
        appEvent->locationInWindow = {event.location.x - target.windowFrame.x, target.windowFrame.maxY() - event.location.y};
    } else {
        appEvent->locationInWindow = toScreen(event.location);
    }

    std::vector<std::shared_ptr<Monitor>> order;
    {
        std::lock_guard lock(mutex);
        order = monitorOrder;
    }
    for (const auto& m : order) {
        {
            std::lock_guard lock(mutex);
            if (m->removed || m->global == ours || event.type >= 64 || !(m->mask & eventMask(event.type))) continue;
        }
        if (m->global) {
            if (keyboard && !target.trusted) continue;
            ++fate.monitorsSaw;
            m->globalHandler(*appEvent);
            continue;
        }
        ++fate.monitorsSaw;
        std::optional<AppEvent> next = m->localHandler(*appEvent);
        if (!next) {
            fate.to = Fate::To::monitor;
            return;
        }
        appEvent = next;
    }
}

void EventsBackend::note(Fate fate)
{
    std::vector<std::function<void(const Fate&)>> listeners;
    {
        std::lock_guard lock(mutex);
        // Only the recent past is kept: a held key repeats ten times a second for as long as it is held.
        if (fateLog.size() >= 4096) fateLog.erase(fateLog.begin(), fateLog.begin() + 2048);
        fateLog.push_back(fate);
        for (const auto& [token, l] : fateListeners) listeners.push_back(l);
    }
    for (const auto& l : listeners) l(fate);
}

std::vector<EventsBackend::Fate> EventsBackend::fates() const
{
    std::lock_guard lock(mutex);
    return fateLog;
}

void EventsBackend::clearFates()
{
    std::lock_guard lock(mutex);
    fateLog.clear();
}

int EventsBackend::addFateListener(std::function<void(const Fate&)> listener)
{
    std::lock_guard lock(mutex);
    const int token = nextFateListener++;
    fateListeners.emplace(token, std::move(listener));
    return token;
}

void EventsBackend::removeFateListener(int token)
{
    std::lock_guard lock(mutex);
    fateListeners.erase(token);
}

} // namespace velmor::sim
