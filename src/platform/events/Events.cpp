/*
 * Passes event taps, run-loop sources and monitors on to the installed backend and wraps the ids
 * it answers in move-only handles. In all three handle classes the id 0 means the handle owns
 * nothing: a move zeroes its source, and destructors and forwarding calls skip the backend on 0.
 * An EventTap comes first, and its RunLoopSource is then made from it and carries the same id, yet
 * each gives up a different thing at its end. The modifier and key-name conversions are pure table
 * or bit work and never reach the backend.
 */
#include "platform/events/Events.h"

#include "platform/ServiceSlot.h"

#include <QHash>

namespace velmor::events {

namespace {

// Answers as a machine without a keyboard would: nothing held, hot keys refused, no taps or monitors.
class Unavailable final : public Service {
public:
    ModifierFlags currentModifierFlags() override { return 0; }
    platform::ScreenPoint mouseLocation() override { return {}; }
    OSStatus installHotKeyHandler(HotKeyHandler) override { return eventNotHandledErr; }
    // The empty ref converts to false, so a caller that keeps it has nothing to unregister later.
    HotKeyRegistration registerHotKey(uint32_t, uint32_t, HotKeyID) override { return {eventHotKeyExistsErr, {}}; }
    // Succeeds although nothing was ever registered here, so a caller's teardown sees no error.
    OSStatus unregisterHotKey(HotKeyRef) override { return noErr; }
    std::optional<TapID> tapCreate(TapLocation, TapPlacement, TapOptions, EventMask, TapCallback) override
    {
        return std::nullopt;
    }
    bool tapCreateRunLoopSource(TapID) override { return false; }
    void tapEnable(TapID, bool) override {}
    bool tapIsEnabled(TapID) override { return false; }
    void runLoopAddSource(TapID) override {}
    void runLoopRemoveSource(TapID) override {}
    void runLoopSourceInvalidate(TapID) override {}
    void tapRelease(TapID) override {}
    std::optional<MonitorID> addGlobalMonitor(EventMask, GlobalMonitorHandler) override { return std::nullopt; }
    std::optional<MonitorID> addLocalMonitor(EventMask, LocalMonitorHandler) override { return std::nullopt; }
    void removeMonitor(MonitorID) override {}
};

using Slot = platform::ServiceSlot<Service, Unavailable>;

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. Every key must be written in lower case, because keyCodeNamed lowers its input before the
// lookup and a capital here would never match.
const QHash<QString, KeyCode>& keyNames()
{
    static const QHash<QString, KeyCode> names = [] {
        using namespace key;
        QHash<QString, KeyCode> n{
            {"a", kA}, {"b", kB}, {"c", kC}, {"d", kD}, {"e", kE}, {"f", kF}, {"g", kG}, {"h", kH}, {"i", kI},
            {"j", kJ}, {"k", kK}, {"l", kL}, {"m", kM}, {"n", kN}, {"o", kO}, {"p", kP}, {"q", kQ}, {"r", kR},
            {"s", kS}, {"t", kT}, {"u", kU}, {"v", kV}, {"w", kW}, {"x", kX}, {"y", kY}, {"z", kZ},
            {"0", k0}, {"1", k1}, {"2", k2}, {"3", k3}, {"4", k4}, {"5", k5}, {"6", k6}, {"7", k7}, {"8", k8},
            {"9", k9}, {"tab", kTab}, {"space", kSpace}, {"esc", kEscape}, {"grave", kGrave},
            {"return", kReturn}, {"delete", kDelete}, {"forwarddelete", kForwardDelete}, {"home", kHome}, {"end", kEnd}, {"f1", kF1}, {"f2", kF2}, {"f3", kF3}, {"f4", kF4},
            {"f5", kF5}, {"f6", kF6}, {"f7", kF7}, {"f8", kF8}, {"f9", kF9}, {"f10", kF10}, {"f11", kF11},
            {"f12", kF12}, {"left", kLeftArrow}, {"right", kRightArrow}, {"up", kUpArrow}, {"down", kDownArrow},
            {"minus", kMinus}, {"equal", kEqual}, {"comma", kComma}, {"period", kPeriod}, {"slash", kSlash},
            {"cmd", kCommand}, {"shift", kShift}, {"ctrl", kControl}, {"opt", kOption}, {"fn", kFunction},
            {"caps", kCapsLock}, {"rcmd", kRightCommand}, {"rshift", kRightShift}, {"ropt", kRightOption},
            {"rctrl", kRightControl}, {"missioncontrol", kMissionControl}, {"spotlight", kSpotlight},
            {"dictation", kDictation}, {"dnd", kDoNotDisturb},
        };
        return n;
    }();
    return names;
}

} // namespace

Service* install(Service* backend) { return Slot::install(backend); }

// Asked again for each call, since handles store an id and no backend pointer. An id means
// something only to the backend that issued it, so handles should be gone before another backend
// is installed.
Service& service() { return Slot::get("events"); }

// Tests each of the four flags on its own, so combinations add up: command and shift, 0x120000,
// give 0x300. Caps lock, fn and device-dependent bits leave no trace, and a value holding only
// those gives 0.
uint32_t carbonModifiers(ModifierFlags flags)
{
    uint32_t mask = 0;
    if (flags & kCommandFlag) mask |= kCarbonCmdKey;
    if (flags & kShiftFlag) mask |= kCarbonShiftKey;
    if (flags & kOptionFlag) mask |= kCarbonOptionKey;
    if (flags & kControlFlag) mask |= kCarbonControlKey;
    return mask;
}

// Takes the same four pairs backwards: 0x1800 is option and control, giving 0xC0000. A trip
// through both functions keeps these four flags and loses the rest.
ModifierFlags modifierFlags(uint32_t carbon)
{
    ModifierFlags flags = 0;
    if (carbon & kCarbonCmdKey) flags |= kCommandFlag;
    if (carbon & kCarbonShiftKey) flags |= kShiftFlag;
    if (carbon & kCarbonOptionKey) flags |= kOptionFlag;
    if (carbon & kCarbonControlKey) flags |= kControlFlag;
    return flags;
}

// --- Taps ---

std::optional<EventTap> EventTap::create(TapLocation location, TapPlacement placement, TapOptions options,
                                         EventMask mask, TapCallback callback)
{
    // The callback is moved into the backend call, so a caller that wants to retry after a failure
    // has to supply it again.
    auto id = service().tapCreate(location, placement, options, mask, std::move(callback));
    if (!id) return std::nullopt;
    return EventTap(*id);
}

EventTap& EventTap::operator=(EventTap&& other) noexcept
{
    // Without this test a self-move would release the handle's own tap and then zero its id.
    if (this != &other) {
        // The tap held so far is released before its id is overwritten, as the id is the only way
        // to reach it.
        if (tapID) service().tapRelease(tapID);
        tapID = other.tapID;
        other.tapID = 0;
    }
    return *this;
}

EventTap::~EventTap()
{
    if (tapID) service().tapRelease(tapID);
}

std::optional<RunLoopSource> EventTap::runLoopSource() const
{
    // The id is tested first, so a moved-from tap answers none without asking the backend about
    // tap 0.
    if (!tapID || !service().tapCreateRunLoopSource(tapID)) return std::nullopt;
    // The source borrows the tap's id but does not own the tap: its end invalidates the source and
    // leaves the release to EventTap.
    return RunLoopSource(tapID);
}

void EventTap::enable(bool enabled) const
{
    if (tapID) service().tapEnable(tapID, enabled);
}

bool EventTap::isEnabled() const { return tapID && service().tapIsEnabled(tapID); }

RunLoopSource& RunLoopSource::operator=(RunLoopSource&& other) noexcept
{
    if (this != &other) {
        // Lets go of the current source first; on an empty handle this does nothing, so no
        // separate test for 0 is needed.
        invalidate();
        tapID = other.tapID;
        other.tapID = 0;
    }
    return *this;
}

RunLoopSource::~RunLoopSource() { invalidate(); }

void RunLoopSource::addToMainRunLoop() const
{
    if (tapID) service().runLoopAddSource(tapID);
}

// Keeps the id, so the same handle can be added again, whereas after invalidate() adding and
// removing do nothing.
void RunLoopSource::removeFromMainRunLoop() const
{
    if (tapID) service().runLoopRemoveSource(tapID);
}

// The one place that ends a source, shared by the destructor and move assignment. Clearing the id
// makes a second call harmless, so an explicit invalidate() followed by destruction reaches the
// backend once.
void RunLoopSource::invalidate()
{
    if (!tapID) return;
    service().runLoopSourceInvalidate(tapID);
    tapID = 0;
}

// --- Monitors ---

EventMonitor& EventMonitor::operator=(EventMonitor&& other) noexcept
{
    if (this != &other) {
        // The monitor being replaced is removed here; otherwise its handler would stay installed
        // with no handle left to remove it.
        if (monitorID) service().removeMonitor(monitorID);
        monitorID = other.monitorID;
        other.monitorID = 0;
    }
    return *this;
}

// A handle that was moved from holds 0, so only the last owner removes the monitor.
EventMonitor::~EventMonitor()
{
    if (monitorID) service().removeMonitor(monitorID);
}

std::optional<EventMonitor> addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler)
{
    auto id = service().addGlobalMonitor(mask, std::move(handler));
    // No handle exists on failure, so a returned EventMonitor starts out with an id the backend
    // issued.
    if (!id) return std::nullopt;
    return EventMonitor(*id);
}

std::optional<EventMonitor> addLocalMonitor(EventMask mask, LocalMonitorHandler handler)
{
    auto id = service().addLocalMonitor(mask, std::move(handler));
    if (!id) return std::nullopt;
    return EventMonitor(*id);
}

QString describe(const std::optional<EventMonitor>& monitor)
{
    // An optional whose monitor was moved out is still set, so it prints
    // "Optional(EventMonitor#0)" and not "nil".
    return monitor ? QStringLiteral("Optional(%1)").arg(monitor->description()) : QStringLiteral("nil");
}

std::optional<KeyCode> keyCodeNamed(const QString& name)
{
    // Lowering the name makes the lookup case-insensitive: "ESC" finds "esc" and answers 53.
    auto it = keyNames().find(name.toLower());
    if (it == keyNames().end()) return std::nullopt;
    return *it;
}

std::optional<QString> keyName(KeyCode code)
{
    // Several names may share a code; the table is small, so the first in name order wins.
    std::optional<QString> best;
    // The whole table is scanned because QHash iterates in no dependable order; stopping at the
    // first match could give a different name from run to run. Codes such as kRightBracket (30)
    // have no entry and answer none, which formatKeyChord writes as "#30".
    for (auto it = keyNames().begin(); it != keyNames().end(); ++it) {
        if (it.value() == code && (!best || it.key() < *best)) best = it.key();
    }
    return best;
}

} // namespace velmor::events
