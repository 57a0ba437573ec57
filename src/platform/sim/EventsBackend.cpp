/*
 * Keeps the simulated system's lists of hot keys, event taps and event monitors, and reports each
 * change to them through the Desktop. Calls that can be refused ask desktop.enter first, change
 * state only when it gives no answer, and end with desktop.finish; most of the others change state
 * and then go through record. One mutex guards the lists and is released before any call into the
 * Desktop or a client's callback. A tap passes through stages: created, given a source, and put in
 * the run loop, where it can get notices.
 */
#include "platform/sim/EventsBackend.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/events/Events.h"
#include "platform/sim/Desktop.h"
#include "platform/system/FourCharCode.h"

namespace velmor::sim {

using platform::Value;
using platform::ValueDict;
using namespace events;

namespace {

QString optionsName(TapOptions o) { return o == TapOptions::listenOnly ? QStringLiteral("listenOnly") : QStringLiteral("default"); }

} // namespace

EventsBackend::EventsBackend(Desktop& desktop) : desktop(desktop) {}

EventsBackend::~EventsBackend() { cancelRepeat(); }

// Reports a call that cannot be refused: desktop.enter is not consulted, so no fault answer
// applies to it.
void EventsBackend::record(const QString& call, ValueDict args, const Value& result)
{
    const Desktop::Call c{QStringLiteral("events"), call, {}, std::nullopt, std::nullopt, false};
    // The callable gives args away by move, so it can yield them only once.
    desktop.finish(c, [&] { return std::move(args); }, result);
}

ModifierFlags EventsBackend::currentModifierFlags()
{
    return desktop.withWorld([](const World& w) { return w.modifierFlags; });
}

platform::ScreenPoint EventsBackend::toScreen(platform::ServerPoint p) const
{
    // The first display sets the height used for flipping. With no displays the height is 0, which
    // also keeps front() from being called on an empty list.
    const double primaryMaxY =
        desktop.withWorld([](const World& w) { return w.displays.empty() ? 0.0 : w.displays.front().frame.height; });
    return platform::flipToScreen(p, primaryMaxY);
}

platform::ScreenPoint EventsBackend::mouseLocation()
{
    // A unique_lock, because it must be let go before toScreen reads the Desktop's world; the
    // pointer position is copied out first.
    std::unique_lock lock(mutex);
    const platform::ServerPoint p = pointer;
    lock.unlock();
    return toScreen(p);
}

// --- Hot keys ---

OSStatus EventsBackend::installHotKeyHandler(HotKeyHandler h)
{
    const Desktop::Call call{QStringLiteral("events"), QStringLiteral("installHotKeyHandler"), {}, std::nullopt, std::nullopt, false};
    OSStatus status = noErr;
    // A refused install leaves the earlier handler in place. A fault answer that carries no status
    // of its own is reported as eventNotHandledErr.
    if (auto answer = desktop.enter(call)) {
        status = answer->kind == FaultAnswer::Kind::status ? answer->status : eventNotHandledErr;
    } else {
        std::lock_guard lock(mutex);
        handler = std::move(h);
    }
    desktop.finish(call, [] { return ValueDict{}; }, Value(status));
    return status;
}

HotKeyRegistration EventsBackend::registerHotKey(uint32_t keyCode, uint32_t carbonModifiers, HotKeyID id)
{
    const Desktop::Call call{QStringLiteral("events"), QStringLiteral("registerHotKey"), {}, std::nullopt, std::nullopt, false};
    HotKeyRegistration result;
    if (auto answer = desktop.enter(call)) {
        result.status = answer->kind == FaultAnswer::Kind::status ? answer->status : eventHotKeyExistsErr;
    } else {
        std::lock_guard lock(mutex);
        // Only a refusing foreign key blocks us, and both key code and modifiers must match. A
        // swallowing one is passed over here, so our registration succeeds in spite of it.
        const bool refusedByOther = std::any_of(foreign.begin(), foreign.end(), [&](const Foreign& f) {
            return f.policy == ForeignPolicy::refuse && f.keyCode == keyCode && f.carbonModifiers == carbonModifiers;
        });
        // Our own duplicates are refused too, even under a different HotKeyID: registering key 49
        // with the same modifiers twice gives a ref the first time and eventHotKeyExistsErr the
        // second.
        const bool ours = std::any_of(registrations.begin(), registrations.end(), [&](const auto& entry) {
            return entry.second.keyCode == keyCode && entry.second.carbonModifiers == carbonModifiers;
        });
        if (refusedByOther || ours) {
            result.status = eventHotKeyExistsErr;
        } else {
            // The counter advances only on success and is never set back, so a ref is not used
            // again after it is unregistered. On failure result.ref keeps its default.
            result.ref = HotKeyRef{nextRef++};
            registrations[result.ref.value] = Registration{result.ref, keyCode, carbonModifiers, id};
        }
    }
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("keyCode"), Value(keyCode)},
                             {QStringLiteral("modifiers"), Value(carbonModifiers)},
                             {QStringLiteral("signature"), Value(system::fourCharCodeString(id.signature))},
                             {QStringLiteral("id"), Value(id.id)}};
        },
        Value(result.status));
    return result;
}

OSStatus EventsBackend::unregisterHotKey(HotKeyRef ref)
{
    // The registration is copied out before it is erased, so that its key and id can still be
    // recorded once the lock is gone. Unregistering the same ref twice returns noErr and then -50,
    // and the second record holds only the ref.
    std::optional<Registration> removed;
    {
        std::lock_guard lock(mutex);
        if (auto it = registrations.find(ref.value); it != registrations.end()) {
            removed = it->second;
            registrations.erase(it);
        }
    }
    const OSStatus status = removed ? noErr : -50; // paramErr for a reference the system does not know
    ValueDict args{{QStringLiteral("ref"), Value(static_cast<unsigned long long>(ref.value))}};
    if (removed) {
        args.emplace(QStringLiteral("keyCode"), Value(removed->keyCode));
        args.emplace(QStringLiteral("modifiers"), Value(removed->carbonModifiers));
        args.emplace(QStringLiteral("id"), Value(removed->id.id));
    }
    record(QStringLiteral("unregisterHotKey"), std::move(args), Value(status));
    return status;
}

void EventsBackend::addForeignHotKey(int32_t pid, KeyCode keyCode, ModifierFlags modifiers, ForeignPolicy policy)
{
    std::lock_guard lock(mutex);
    // The flags are converted to Carbon modifiers here because registerHotKey compares them with
    // the Carbon value its caller passes.
    foreign.push_back({pid, keyCode, carbonModifiers(modifiers), policy});
}

OSStatus EventsBackend::sendHotKeyEvent(const HotKeyEvent& event)
{
    HotKeyHandler h;
    {
        std::lock_guard lock(mutex);
        // The handler is copied and then called without the lock, so it may itself register or
        // unregister hot keys; calling it under this non-recursive mutex would deadlock.
        h = handler;
    }
    return h ? h(event) : eventNotHandledErr;
}

std::vector<EventsBackend::HotKeyInfo> EventsBackend::hotKeys() const
{
    std::lock_guard lock(mutex);
    std::vector<HotKeyInfo> out;
    // The map is sorted by ref and refs only grow, so the result is in order of registration.
    for (const auto& [ref, r] : registrations) out.push_back({r.keyCode, r.carbonModifiers, r.id});
    return out;
}

bool EventsBackend::hasHotKeyHandler() const
{
    std::lock_guard lock(mutex);
    return static_cast<bool>(handler);
}

// --- Taps ---

std::shared_ptr<EventsBackend::Tap> EventsBackend::tap(TapID id) const
{
    // Takes the mutex itself, so callers must look the tap up before they lock. The shared pointer
    // returned keeps the tap alive even if it is released meanwhile; an unknown or released id
    // gives null.
    std::lock_guard lock(mutex);
    for (const auto& t : tapOrder)
        if (t->id == id) return t;
    return nullptr;
}

std::optional<TapID> EventsBackend::tapCreate(TapLocation, TapPlacement placement, TapOptions options, EventMask mask,
                                              TapCallback callback)
{
    const Desktop::Call call{QStringLiteral("events"), QStringLiteral("tapCreate"), {}, std::nullopt, std::nullopt, false};
    std::optional<TapID> created;
    const bool trusted = desktop.withWorld([](const World& w) { return w.trusted; });
    // The fault check stands first so that it runs even when the process is not trusted. Either
    // reason leaves created empty, and no tap id is used up.
    if (!desktop.enter(call) && trusted) {
        auto t = std::make_shared<Tap>();
        t->options = options;
        t->mask = mask;
        t->callback = std::move(callback);
        std::lock_guard lock(mutex);
        t->id = nextTap++;
        // Head insertion goes in front of all existing taps. Appending taps 1 and 2 and then
        // inserting 3 at the head gives the order 3, 1, 2.
        if (placement == TapPlacement::headInsert) tapOrder.insert(tapOrder.begin(), t);
        else tapOrder.push_back(t);
        created = t->id;
    }
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("options"), Value(optionsName(options))},
                             {QStringLiteral("mask"), Value(static_cast<unsigned long long>(mask))},
                             {QStringLiteral("placement"), Value(placement == TapPlacement::headInsert ? "head" : "tail")}};
        },
        created ? Value(static_cast<unsigned long long>(*created)) : Value());
    return created;
}

bool EventsBackend::tapCreateRunLoopSource(TapID id)
{
    const Desktop::Call call{QStringLiteral("events"), QStringLiteral("tapCreateRunLoopSource"), {}, std::nullopt, std::nullopt, false};
    bool made = false;
    // Returns false both for a refused call and for an unknown tap. Asking again for a tap that
    // already has a source succeeds and changes nothing.
    if (!desktop.enter(call)) {
        if (auto t = tap(id)) {
            std::lock_guard lock(mutex);
            t->hasSource = true;
            made = true;
        }
    }
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("tap"), Value(static_cast<unsigned long long>(id))}}; },
                   Value(made));
    return made;
}

void EventsBackend::tapEnable(TapID id, bool enabled)
{
    if (auto t = tap(id)) {
        std::lock_guard lock(mutex);
        t->enabled = enabled;
    }
    // The call is recorded even when the id matched no tap, unlike tapRelease, which leaves no
    // record then.
    record(QStringLiteral("tapEnable"),
           {{QStringLiteral("tap"), Value(static_cast<unsigned long long>(id))}, {QStringLiteral("enabled"), Value(enabled)}},
           Value());
}

bool EventsBackend::tapIsEnabled(TapID id)
{
    auto t = tap(id);
    std::lock_guard lock(mutex);
    return t && t->enabled;
}

void EventsBackend::runLoopAddSource(TapID id)
{
    if (auto t = tap(id)) {
        std::lock_guard lock(mutex);
        // Without a source the request has no effect on the tap, though it is still recorded;
        // tapCreateRunLoopSource has to come first.
        if (t->hasSource) t->inRunLoop = true;
    }
    record(QStringLiteral("runLoopAddSource"), {{QStringLiteral("tap"), Value(static_cast<unsigned long long>(id))}}, Value());
}

void EventsBackend::runLoopRemoveSource(TapID id)
{
    if (auto t = tap(id)) {
        std::lock_guard lock(mutex);
        // hasSource stays set, so the same source can be added again later.
        t->inRunLoop = false;
    }
    record(QStringLiteral("runLoopRemoveSource"), {{QStringLiteral("tap"), Value(static_cast<unsigned long long>(id))}},
           Value());
}

void EventsBackend::runLoopSourceInvalidate(TapID id)
{
    if (auto t = tap(id)) {
        std::lock_guard lock(mutex);
        t->inRunLoop = false;
        // After this, runLoopAddSource does nothing for the tap until tapCreateRunLoopSource is
        // called again.
        t->hasSource = false;
    }
    record(QStringLiteral("runLoopSourceInvalidate"), {{QStringLiteral("tap"), Value(static_cast<unsigned long long>(id))}},
           Value());
}

void EventsBackend::tapRelease(TapID id)
{
    {
        std::lock_guard lock(mutex);
        // The tap is marked released before it leaves the list, because a queued notice may still
        // reach the object and checks that flag. A second release of the same id returns early and
        // is not recorded.
        auto it = std::find_if(tapOrder.begin(), tapOrder.end(), [id](const auto& t) { return t->id == id; });
        if (it == tapOrder.end()) return;
        (*it)->released = true;
        tapOrder.erase(it);
    }
    record(QStringLiteral("tapRelease"), {{QStringLiteral("tap"), Value(static_cast<unsigned long long>(id))}}, Value());
}

void EventsBackend::disableTaps(EventType reason)
{
    std::vector<std::shared_ptr<Tap>> disabled;
    {
        std::lock_guard lock(mutex);
        for (const auto& t : tapOrder) {
            // Taps that are already off are skipped, so a second call in a row records nothing and
            // sends no further notices.
            if (!t->enabled) continue;
            t->enabled = false;
            disabled.push_back(t);
        }
    }
    // Recording and scheduling wait until the lock is gone, working from the list gathered above.
    for (const auto& t : disabled) {
        record(QStringLiteral("tapDisabled"),
               {{QStringLiteral("tap"), Value(static_cast<unsigned long long>(t->id))},
                {QStringLiteral("reason"), Value(reason == kEventTapDisabledByTimeout ? "timeout" : "userInput")}},
               Value());
        // The notice comes through the tap's source, so it needs the source in the run loop.
        std::weak_ptr<Tap> weak = t;
        dispatch::main().async([weak, reason] {
            auto live = weak.lock();
            // The tap is judged when the notice runs, not when it was disabled: one released or
            // taken out of the run loop in between gets nothing, while one enabled again in
            // between still gets the notice.
            if (!live || live->released || !live->inRunLoop) return;
            TapEvent notice;
            notice.type = reason;
            live->callback(reason, notice);
        });
    }
}

std::vector<EventsBackend::TapInfo> EventsBackend::taps() const
{
    std::lock_guard lock(mutex);
    std::vector<TapInfo> out;
    for (const auto& t : tapOrder) out.push_back({t->id, t->options, t->mask, t->enabled, t->inRunLoop});
    return out;
}

// --- Monitors ---

std::optional<MonitorID> EventsBackend::addMonitor(const QString& name, std::shared_ptr<Monitor> m)
{
    const Desktop::Call call{QStringLiteral("events"), name, {}, std::nullopt, std::nullopt, false};
    std::optional<MonitorID> id;
    // The name passed in serves both as the call that a fault can refuse and as the recorded call.
    // A refusal returns no id and drops the monitor with its handler.
    if (!desktop.enter(call)) {
        std::lock_guard lock(mutex);
        m->id = nextMonitor++;
        monitorOrder.push_back(m);
        id = m->id;
    }
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("mask"), Value(static_cast<unsigned long long>(m->mask))}}; },
                   id ? Value(static_cast<unsigned long long>(*id)) : Value());
    return id;
}

std::optional<MonitorID> EventsBackend::addGlobalMonitor(EventMask mask, GlobalMonitorHandler h)
{
    auto m = std::make_shared<Monitor>();
    m->global = true;
    m->mask = mask;
    m->globalHandler = std::move(h);
    return addMonitor(QStringLiteral("addGlobalMonitor"), std::move(m));
}

std::optional<MonitorID> EventsBackend::addLocalMonitor(EventMask mask, LocalMonitorHandler h)
{
    auto m = std::make_shared<Monitor>();
    // global keeps its default of false, which is what marks this monitor as local.
    m->mask = mask;
    m->localHandler = std::move(h);
    return addMonitor(QStringLiteral("addLocalMonitor"), std::move(m));
}

void EventsBackend::removeMonitor(MonitorID id)
{
    {
        std::lock_guard lock(mutex);
        // An unknown id, or one removed before, returns without a record. A monitor found is
        // flagged as removed before it is erased, so code still holding a pointer to it can tell.
        auto it = std::find_if(monitorOrder.begin(), monitorOrder.end(), [id](const auto& m) { return m->id == id; });
        if (it == monitorOrder.end()) return;
        (*it)->removed = true;
        monitorOrder.erase(it);
    }
    record(QStringLiteral("removeMonitor"), {{QStringLiteral("monitor"), Value(static_cast<unsigned long long>(id))}}, Value());
}

std::vector<EventsBackend::MonitorInfo> EventsBackend::monitors() const
{
    std::lock_guard lock(mutex);
    std::vector<MonitorInfo> out;
    for (const auto& m : monitorOrder) out.push_back({m->id, m->global, m->mask});
    return out;
}

} // namespace velmor::sim
