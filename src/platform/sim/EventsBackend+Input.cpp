// The simulated keyboard and mouse, and the path every injected event travels: taps, hot keys,
// then the application the event goes to.

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/Events.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowingBackend.h"

namespace velmor::sim {

using namespace events;

namespace {

// Modifier keys in the order fingers press them; released in reverse.
constexpr ModifierFlags kModifierOrder[] = {kControlFlag, kOptionFlag, kShiftFlag, kCommandFlag,
                                            kFunctionFlag, kCapsLockFlag, kNumericPadFlag};

// Decides two things further down: targetOf routes these types by key window instead of pointer
// position, and deliverToApplication withholds them from global monitors while the process is not
// trusted. System-defined events count, so media keys follow the keyboard's route.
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
    // Written as a negation so that NaN falls back too, along with zero, negatives and fractions
    // below one.
    if (!(sixtieths >= 1)) sixtieths = fallbackSixtieths;
    // A stored 25 gives about 0.42 seconds, a stored 6 gives 0.1.
    return sixtieths / 60.0;
}

bool isMouseDown(EventType type)
{
    return type == kEventLeftMouseDown || type == kEventRightMouseDown || type == kEventOtherMouseDown;
}

bool isMouseUp(EventType type)
{
    return type == kEventLeftMouseUp || type == kEventRightMouseUp || type == kEventOtherMouseUp;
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

// Starting point for mouse, scroll and media events as well, which pass key code 0. Flags come
// from the world and the location from the stored pointer, so callers must update both before
// calling. The world is read before the mutex is taken, so the two locks are not held together
// here.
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
        // The lock ends with this block: deliver runs taps, handlers and monitors, which may call
        // back into this object.
        std::lock_guard lock(mutex);
        heldKeys.insert(code);
    }
    // Drops the repeat of a key pressed earlier, so the key pressed last is the one that repeats.
    cancelRepeat();
    deliver(keyEvent(kEventKeyDown, code, false));
    scheduleRepeat(code, repeatSetting(QStringLiteral("InitialKeyRepeat"), 25));
}

// Forgets the key before cancelling, so a repeat item that is already starting on main finds the
// key up and stops.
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

// Each item delivers one repeat and then schedules its successor, reading the interval afresh, so
// a changed setting applies from the next repeat on. With the fallbacks 25 and 6, repeats come
// about 0.42, 0.52 and 0.62 seconds after the press.
void EventsBackend::scheduleRepeat(KeyCode code, double delay)
{
    auto item = dispatch::WorkItem::create([this, code] {
        // A handler may release the key during delivery, before the next item is scheduled and can
        // be cancelled. This check then ends the chain.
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
        // Taken out under the lock but cancelled after it, so cancel runs without the mutex held.
        item = std::move(repeatItem);
    }
    if (item) item->cancel();
}

void EventsBackend::setModifierState(ModifierFlags flags, KeyCode changedKey)
{
    // The world changes first because keyEvent reads its flags from there: the flags-changed event
    // must carry the new state, not the old one.
    desktop.mutate([flags](World& w, Effects&) { w.modifierFlags = flags; });
    deliver(keyEvent(kEventFlagsChanged, changedKey, false));
}

// Sends one flags-changed event per modifier that is not yet held. For control and command with
// nothing held, the first event carries control and the second carries both. The held state is
// read again at each step, since delivery runs callbacks that may change it.
void EventsBackend::pressModifiers(ModifierFlags flags)
{
    for (ModifierFlags bit : kModifierOrder) {
        const ModifierFlags held = currentModifierFlags();
        if (!(flags & bit) || (held & bit)) continue;
        setModifierState(held | bit, modifierKeyCode(bit).value_or(0));
    }
}

// Mirror of pressModifiers: with control and command held, command goes first, in an event that
// still carries control, and then control goes. Modifiers that are not held send nothing.
void EventsBackend::releaseModifiers(ModifierFlags flags)
{
    for (auto it = std::rbegin(kModifierOrder); it != std::rend(kModifierOrder); ++it) {
        const ModifierFlags bit = *it;
        const ModifierFlags held = currentModifierFlags();
        if (!(flags & bit) || !(held & bit)) continue;
        setModifierState(held & ~bit, modifierKeyCode(bit).value_or(0));
    }
}

// Releases before pressing. Going from control and shift to shift and command sends control up and
// then command down; shift stays held and sends nothing.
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
    // Releases just what this call pressed. If shift was already held and the chord is
    // shift-command-K, command goes up and shift stays down. A chord without a key code merely
    // presses and releases its modifiers.
    releaseModifiers(chord.modifierFlags & ~heldBefore);
}

// Sends two events that differ in data1, with the key type above bit 16: type 16 gives 0x100A00
// and then 0x100B00. Being system-defined, they skip the hot key step in deliver, and neither
// heldKeys nor the repeat timer is touched.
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
    bool dragging = false;
    {
        std::lock_guard lock(mutex);
        // Stored before keyEvent runs, which copies the pointer into the event's location;
        // mouseDown and mouseUp rely on the same order.
        pointer = point;
        dragging = leftButtonHeld;
    }
    deliver(keyEvent(dragging ? kEventLeftMouseDragged : kEventMouseMoved, 0, false));
}

void EventsBackend::mouseDown(platform::ServerPoint point, MouseButton button)
{
    {
        std::lock_guard lock(mutex);
        pointer = point;
        if (button == MouseButton::left) leftButtonHeld = true;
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
        if (button == MouseButton::left) leftButtonHeld = false;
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

// Takes no point: the event happens wherever the last mouse call left the pointer.
void EventsBackend::scroll(double dy, bool precise, bool momentum, double dx)
{
    TapEvent e = keyEvent(kEventScrollWheel, 0, false);
    e.scrollDeltaY = dy;
    e.scrollDeltaX = dx;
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
    // Taps come before hot keys and applications, and may rewrite the event, so the fate records
    // it as they left it.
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
    // False means the event was queued behind an activation; drainOurQueue then notes its fate
    // once it is really delivered.
    if (deliverToApplication(event, fate)) note(std::move(fate));
}

// Walks a snapshot of the taps and calls each one without the lock, so a callback may add or
// remove taps. A tap added meanwhile first sees the next event. Returns false once a tap swallows
// the event, and later taps are then not called: if the second of three does so, swallowedBy is 1.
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
        // A listen-only tap sees the event, but its result is ignored, so it can neither change
        // nor swallow it.
        if (t->options == TapOptions::listenOnly) continue;
        if (!result) {
            swallowedBy = static_cast<int>(i);
            return false;
        }
        event = *result;
    }
    return true;
}

// Returns true when the event is consumed. heldHotKeys ties a press to its repeats and its release
// by key code alone, so after command-K the release of K still matches when command went up first.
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
                // A repeat cannot start a hot key: if K is held and command is pressed afterwards,
                // the repeats of K go on to the application even when command-K is registered.
                if (held == heldHotKeys.end()) return false;
                fate.to = Fate::To::hotkey;
                fate.pid = held->second.foreignPid.value_or(ownPid);
                return true;
            }
            const uint32_t mods = carbonModifiers(event.flags);
            // Another process's hot key wins over our registration for the same keys, and our
            // handler is not called. Modifiers must be equal, so command-shift-K does not trigger
            // command-K.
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
            // Recorded before the handler runs, so a release sent from inside the handler finds
            // its press.
            heldHotKeys[event.keyCode] = HeldHotKey{std::nullopt, match->ref};
            toSend.emplace(kEventHotKeyPressed, match->id);
            h = handler;
        }
    }
    fate.to = Fate::To::hotkey;
    fate.pid = ownPid;
    // Called after the lock is released, on copies made under it, so the handler may register or
    // unregister hot keys. Having no handler counts as declining.
    const OSStatus status = h ? h(*toSend) : eventNotHandledErr;
    if (status == eventNotHandledErr) {
        // The handler declined: the event travels on to the application.
        std::lock_guard lock(mutex);
        // Forgets the declined press, so its repeats and its release reach the application as
        // well. A release has already removed its entry above.
        if (event.type == kEventKeyDown) heldHotKeys.erase(event.keyCode);
        fate.pid.reset();
        return false;
    }
    return true;
}

// Picks the process, and the window if it is ours, that gets an event. Keyboard events follow the
// key window. Mouse events try, in order: the window holding the button, our panels, the Dock, our
// normal windows if we are active, windows in the world's list, our normal windows again, and
// finally the desktop.
EventsBackend::Target EventsBackend::targetOf(const TapEvent& event)
{
    WindowingBackend& windows = desktop.windowing();
    struct Facts {
        int32_t ownPid = 0;
        std::optional<int32_t> activePid;
        std::optional<int32_t> otherUnderPointer;
        uint32_t widUnderPointer = 0;
        std::optional<int32_t> dockUnderPointer; // the Dock's band lies above normal windows
        platform::ServerRect frameUnderPointer;
        int32_t desktopPid = 0;
    };
    const Facts facts = desktop.withWorld([&](const World& w) {
        Facts f;
        f.ownPid = w.ownPid;
        f.activePid = w.activePid;
        // The active application stands in for the desktop unless a running Finder is found in the
        // loop below; with neither, the pid is 0.
        f.desktopPid = w.activePid.value_or(0);
        for (const App& a : w.apps) {
            if (a.terminated) continue;
            if (a.bundleId == QLatin1String("com.apple.finder")) f.desktopPid = a.pid;
            if (a.bundleId == QLatin1String("com.apple.dock") && w.dock.listFrame(w).contains(event.location))
                f.dockUnderPointer = a.pid;
        }
        for (const Window& win : w.windows) {
            if (win.closed || !w.isOnScreen(win) || !win.frame.contains(event.location)) continue;
            f.otherUnderPointer = win.pid;
            f.widUnderPointer = win.wid;
            f.frameUnderPointer = win.frame;
            break;
        }
        return f;
    });
    // With no active application the optional is empty and compares unequal, so we count as
    // inactive.
    const bool active = facts.activePid == facts.ownPid;
    Target t;
    // Fills the captured t as well as returning it, which is why the later call ours(hit) can
    // ignore the result. Without a window the event is still ours and reaches the local monitors.
    auto ours = [&](const std::optional<screens::WindowState>& w) {
        t.pid = facts.ownPid;
        if (w) {
            t.ourWindow = w->windowNumber;
            t.ourFrame = w->frame;
            t.inWindowModel = true;
        }
        return t;
    };

    if (isKeyboardType(event.type)) {
        const std::optional<screens::WindowState> key = windows.keyWindow();
        if (active) return ours(key);
        // A nonactivating panel can be key while another application is active, and then takes the
        // keyboard from it.
        if (key && (key->styleMask & screens::kStyleNonactivatingPanel)) return ours(key);
        t.pid = facts.activePid.value_or(0);
        return t;
    }

    // A button's drag and release stay with our window that took its down.
    const bool tracked = event.type == kEventLeftMouseDragged || isMouseUp(event.type);
    std::optional<uint32_t> holder;
    {
        std::lock_guard lock(mutex);
        holder = mouseWindow;
        // Every press or release ends the old hold, after it was copied to holder; a press on our
        // window sets a new one below. So a drag that leaves the window, and its release, still
        // reach that window, while later moves go by position.
        if (isMouseDown(event.type) || isMouseUp(event.type)) mouseWindow.reset();
    }
    if (tracked && holder) {
        // If the holding window no longer exists, the event falls through to the search by
        // position.
        if (auto w = windows.window(*holder)) return ours(w);
    }
    const platform::ScreenPoint at = toScreen(event.location);
    std::optional<screens::WindowState> hit = windows.windowAt(at, WindowingBackend::Levels::panels);
    if (!hit && facts.dockUnderPointer) {
        t.pid = *facts.dockUnderPointer;
        return t;
    }
    // While we are inactive, another application's window at this point goes first; ours are tried
    // again only when nothing else was found there.
    if (!hit && active) hit = windows.windowAt(at, WindowingBackend::Levels::normal);
    if (!hit && facts.otherUnderPointer) {
        t.pid = *facts.otherUnderPointer;
        if (t.pid == facts.ownPid) {
            // A surface of our process in the window list (as tests build it): its number and frame.
            const platform::ServerRect& f = facts.frameUnderPointer;
            // In server coordinates y grows downward, so the bottom edge, maxY, becomes the origin
            // of the screen rectangle.
            const platform::ScreenPoint origin = toScreen({f.x, f.maxY()});
            t.ourWindow = facts.widUnderPointer;
            t.ourFrame = platform::ScreenRect{origin.x, origin.y, f.width, f.height};
        }
        return t;
    }
    if (!hit) hit = windows.windowAt(at, WindowingBackend::Levels::normal);
    if (!hit) {
        t.pid = facts.desktopPid;
        return t;
    }
    ours(hit);
    if (isMouseDown(event.type)) {
        std::lock_guard lock(mutex);
        mouseWindow = hit->windowNumber;
    }
    t.activates = isMouseDown(event.type) && !active && !(hit->styleMask & screens::kStyleNonactivatingPanel);
    return t;
}

// Returns true when the fate is final and the caller should note it, false when the event was
// queued for later. The target is chosen now even for a queued event and is kept with it.
bool EventsBackend::deliverToApplication(const TapEvent& event, Fate& fate)
{
    const Target target = targetOf(event);
    fate.to = Fate::To::app;
    fate.pid = target.pid;
    const bool ours = target.pid == desktop.ownPid();
    if (ours) {
        bool later = false;
        bool schedule = false;
        if (target.activates) desktop.activateApp(desktop.ownPid());
        {
            std::lock_guard lock(mutex);
            // Whatever follows a queued event must queue too, or it would overtake it. In a click
            // on our inactive window the press activates and is queued, and the release, finding
            // the queue not empty, waits behind it.
            later = target.activates || !ourQueue.empty();
            if (later) {
                ourQueue.push_back({event, target, fate});
                schedule = !ourQueueScheduled;
                ourQueueScheduled = true;
            }
        }
        // Behind the activation's notification, which is posted after the same delay.
        if (schedule) {
            // The block may run after this object is gone; the weak pointer then fails to lock and
            // nothing is drained.
            std::weak_ptr<bool> weak = alive;
            dispatch::main().asyncAfter(desktop.notificationDelaySeconds(), [this, weak] {
                if (weak.lock()) drainOurQueue();
            });
        }
        if (later) return false;
        deliverToOurApplication(event, target, fate);
        return true;
    }

    // Another app's event: our global monitors get a copy.
    std::optional<AppEvent> appEvent = event.asAppEvent();
    if (!appEvent) return true;
    // No window of ours is involved, so the field carries the screen position.
    appEvent->locationInWindow = toScreen(event.location);
    const bool trusted = desktop.withWorld([](const World& w) { return w.trusted; });
    std::vector<std::shared_ptr<Monitor>> order;
    {
        std::lock_guard lock(mutex);
        order = monitorOrder;
    }
    for (const auto& m : order) {
        {
            std::lock_guard lock(mutex);
            // Checked again for each monitor, since a handler called earlier in this loop may have
            // removed it.
            if (m->removed || !m->global || event.type >= 64 || !(m->mask & eventMask(event.type))) continue;
        }
        if (isKeyboardType(event.type) && !trusted) continue;
        ++fate.monitorsSaw;
        m->globalHandler(*appEvent);
    }
    return true;
}

// Takes one event at a time and delivers it without the lock, so events queued meanwhile are
// drained in the same run. The flag is cleared under the lock that saw the queue empty, so a later
// push schedules a new drain.
void EventsBackend::drainOurQueue()
{
    for (;;) {
        Pending next;
        {
            std::lock_guard lock(mutex);
            if (ourQueue.empty()) {
                ourQueueScheduled = false;
                return;
            }
            next = std::move(ourQueue.front());
            ourQueue.erase(ourQueue.begin());
        }
        // Replaces the time of injection with that of the actual delivery.
        next.fate.time = dispatch::uptime();
        deliverToOurApplication(next.event, next.target, next.fate);
        note(std::move(next.fate));
    }
}

void EventsBackend::deliverToOurApplication(const TapEvent& event, const Target& target, Fate& fate)
{
    std::optional<AppEvent> appEvent = event.asAppEvent();
    if (!appEvent) return;
    if (target.ourWindow && target.ourFrame) {
        const platform::ScreenPoint at = toScreen(event.location);
        appEvent->windowNumber = target.ourWindow;
        // Relative to the window's origin: screen point (520, 430) in a frame at (500, 400)
        // becomes (20, 30).
        appEvent->locationInWindow = {at.x - target.ourFrame->x, at.y - target.ourFrame->y};
    } else {
        appEvent->locationInWindow = toScreen(event.location);
    }

    // Local monitors run before the window sees the event and may replace it. If one swallows it,
    // the fate names the monitor and the window gets nothing.
    appEvent = runLocalMonitors(*appEvent, fate.monitorsSaw);
    if (!appEvent) {
        fate.to = Fate::To::monitor;
        return;
    }
    if (!target.ourWindow || !target.inWindowModel) return;
    WindowingBackend& windows = desktop.windowing();
    // Looked up again after the monitors, which may have closed the window. The copy also supplies
    // the number and role for the fate after sendEvent has run.
    const std::optional<screens::WindowState> window = windows.window(*target.ourWindow);
    if (!window || !windows.sendEvent(*target.ourWindow, *appEvent)) return;
    fate.window = window->windowNumber;
    fate.windowRole = window->role;
}

// Each monitor gets what the one before returned, and an empty result ends the chain. The count
// includes the monitor that swallowed the event.
std::optional<AppEvent> EventsBackend::runLocalMonitors(AppEvent event, int& saw)
{
    std::vector<std::shared_ptr<Monitor>> order;
    {
        std::lock_guard lock(mutex);
        order = monitorOrder;
    }
    for (const auto& m : order) {
        {
            std::lock_guard lock(mutex);
            if (m->removed || m->global || event.type >= 64 || !(m->mask & eventMask(event.type))) continue;
        }
        ++saw;
        std::optional<AppEvent> next = m->localHandler(event);
        if (!next) return std::nullopt;
        event = *next;
    }
    return event;
}

// Runs the same chain without recording a fate; the count is dropped.
std::optional<AppEvent> EventsBackend::passLocalMonitors(const AppEvent& event)
{
    int saw = 0;
    return runLocalMonitors(event, saw);
}

void EventsBackend::note(Fate fate)
{
    std::vector<std::function<void(const Fate&)>> listeners;
    {
        std::lock_guard lock(mutex);
        // Only the recent past is kept: a held key repeats ten times a second for as long as it is held.
        if (fateLog.size() >= 4096) fateLog.erase(fateLog.begin(), fateLog.begin() + 2048);
        // At 4096 entries the oldest 2048 have just been dropped, so the log then grows again from
        // 2049.
        fateLog.push_back(fate);
        for (const auto& [token, l] : fateListeners) listeners.push_back(l);
    }
    // Called on copies without the lock, so a listener may add or remove listeners. One removed
    // during this round still gets this fate.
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
    // Tokens count up and are not handed out again on removal, so a stale token does not remove a
    // newer listener.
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
