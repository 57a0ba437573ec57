// Many apps swallow the close of a window minimized in the Dock: the press succeeds as a call and
// the window stays. While such a close waits for its confirmation, the rescue brings the window back
// on screen and closes it again, escalating from the reopen Apple event to an "AXMinimized" write
// and then to the same write through a freshly listed element; once the window is back, the app is
// activated and the close button pressed again, up to 12 times 0.1 s apart. Decisions run on main;
// every Accessibility call and Apple event runs on a global queue and reports back on main.

#include "switcher/MinimizedCloseRescue.h"

#include "actions/CloseTrace.h"
#include "inventory/SkyLight.h"
#include "platform/ax/Accessibility.h"
#include "platform/system/System.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// The attempt field is present only when a number is passed. The "started" and "freshElement"
// stages carry none, nor does the "gaveUp" that follows a listing without a fresh element.
void traceRescue(const QString& stage, uint32_t wid, std::optional<int> attempt = std::nullopt)
{
    CloseTrace::window(QStringLiteral("rescue"), wid, [&] {
        ValueDict fields{{QStringLiteral("stage"), Value(stage)}};
        if (attempt) fields[QStringLiteral("attempt")] = Value(*attempt);
        return fields;
    });
}

void traceAppleEvent(system::FourCharCode event, uint32_t wid, bool sent)
{
    CloseTrace::window(QStringLiteral("appleEvent"), wid, [&] {
        // The line's own "event" names the step; the Apple event goes by its id, as the call line has it.
        return ValueDict{{QStringLiteral("id"), Value(system::fourCharCodeString(event))},
                         {QStringLiteral("sent"), Value(sent)}};
    });
}

// "AXMinimized" of the element, when it reads as a boolean.
std::optional<bool> readMinimized(const std::optional<ax::Element>& element)
{
    // None stands for three cases alike: no element, a failed read, and a value that is no
    // boolean. Callers therefore compare with == true or == false, so an unknown state counts
    // neither as minimized nor as restored.
    if (!element) return std::nullopt;
    const ax::AttributeResult read = ax::copyAttribute(*element, ax::kAXMinimizedAttribute);
    return read.ok() ? read.value.asBool() : std::nullopt;
}

} // namespace

// The host is kept by reference, so it has to outlive the rescue.
MinimizedCloseRescue::MinimizedCloseRescue(Host& host)
    : host(host)
{
}

// Destruction drops the only lasting strong reference to the shared self pointer. Steps still
// queued then get null from alive() and return without touching the object.
MinimizedCloseRescue::~MinimizedCloseRescue() = default;

// Erasing the first mark is what permits another rescue of the same window; the other three must
// go with it, or that rescue would skip the reopen event or a later stage.
void MinimizedCloseRescue::forgetMinimizedCloseRescue(uint32_t wid)
{
    marks.minimizedCloseRescuedWindowIDs.erase(wid);
    marks.minimizedCloseReopenedWindowIDs.erase(wid);
    marks.minimizedCloseAXRetriedWindowIDs.erase(wid);
    marks.minimizedCloseRefreshedWindowIDs.erase(wid);
}

// This cancels no queued step. A step in flight runs on until it meets a panel or tracking check.
void MinimizedCloseRescue::reset()
{
    marks = {};
}

// The listing is keyed by window number, so another window of the app is never returned in place
// of the wanted one; a window missing from the listing gives none.
std::optional<ax::Element> MinimizedCloseRescue::listedWindowElement(int32_t pid, uint32_t wid)
{
    const SkyLight::ElementMap found = SkyLight::enumerateWindowElements(pid, {wid});
    const auto it = found.find(wid);
    return it == found.end() ? std::nullopt : std::optional(it->second);
}

// --- Start ---

void MinimizedCloseRescue::startMinimizedCloseRescue(int32_t pid, uint32_t wid)
{
    // A cheap early exit on main, before any Accessibility call. The mark is set only after the
    // minimized read below, so a window that did not read as minimized can be tried again later.
    if (marks.minimizedCloseRescuedWindowIDs.contains(wid)) return;
    const std::optional<workspace::RunningApplication> app = workspace::runningApplication(pid);
    if (!app || !host.hasPanel() || !host.isTrackedForCloseRescue(wid)) return;
    // The card's element is fetched in the capture list, still on main where the host may be
    // asked; only the read itself happens on the global queue.
    dispatch::global(dispatch::QoS::userInitiated).async([weak = Weak(self), wid, app = *app, element = host.cardElement(wid)] {
        const bool minimized = readMinimized(element) == true;
        dispatch::main().async([weak, wid, app, minimized] {
            MinimizedCloseRescue* s = alive(weak);
            if (!s || !minimized) return;
            // Everything is checked again because main kept running during the read: a second
            // start may have passed the first check too, the panel may have closed, or the window
            // may have gone. Whichever start reports back first sets the mark, and the other stops
            // here.
            if (s->marks.minimizedCloseRescuedWindowIDs.contains(wid) || !s->host.hasPanel() || !s->host.isTrackedForCloseRescue(wid))
                return;
            // From here the window counts as rescued even if the stages later give up; only
            // forgetMinimizedCloseRescue or reset lifts the mark.
            s->marks.minimizedCloseRescuedWindowIDs.insert(wid);
            appLog(QStringLiteral("[AppWindowSwitcher] 最小化窗关窗被吞，开始解除最小化补救 wid=%1 pid=%2")
                       .arg(wid)
                       .arg(app.processIdentifier()));
            traceRescue(QStringLiteral("started"), wid);
            // The rescue needs longer than the confirmation's usual time-out; an older session's
            // confirmation keeps its own.
            s->host.rearmCloseConfirmationTimeout(wid, kMinimizedRescueConfirmationTimeout);
            s->unminimizeForCloseRescue(wid, app, 0);
        });
    });
}

// --- Un-minimize stages and read-back ---

void MinimizedCloseRescue::unminimizeForCloseRescue(uint32_t wid, const workspace::RunningApplication& app, int attempt)
{
    // The reopened mark picks the stage: the first call for a window sends the Apple event, and
    // later calls write the attribute. The fresh-element stage is the same write again, with the
    // card's element replaced beforehand.
    const bool reopened = marks.minimizedCloseReopenedWindowIDs.contains(wid);
    traceRescue(reopened ? QStringLiteral("axWrite") : QStringLiteral("reopenEvent"), wid, attempt);
    dispatch::global(dispatch::QoS::userInitiated).async([weak = Weak(self), wid, app, attempt, reopened,
                                                          element = host.cardElement(wid)] {
        if (!reopened) {
            // The event addresses the whole app, not this window, so its return proves nothing
            // about the window; the read-back decides.
            sendReopenAppleEvent(app.processIdentifier());
            traceAppleEvent(system::kAEReopenApplication, wid, true);
        } else if (element) {
            ax::setAttribute(*element, ax::kAXMinimizedAttribute, Value(false));
        }
        dispatch::main().async([weak, wid, app, attempt, reopened] {
            MinimizedCloseRescue* s = alive(weak);
            if (!s) return;
            // The mark is set only after the blocking call has returned, and before the read-back
            // that consults it to choose the next stage.
            if (reopened) s->marks.minimizedCloseAXRetriedWindowIDs.insert(wid);
            else s->marks.minimizedCloseReopenedWindowIDs.insert(wid);
            s->readBackAfterUnminimize(wid, app, attempt);
        });
    });
}

void MinimizedCloseRescue::readBackAfterUnminimize(uint32_t wid, const workspace::RunningApplication& app, int attempt)
{
    // The card is asked anew on each read, so an element replaced between two attempts is picked
    // up.
    const std::optional<ax::Element> element = host.cardElement(wid);
    if (!element) {
        appLog(QStringLiteral("[AppWindowSwitcher] 最小化补救回读时无 AX 元素，放弃 wid=%1").arg(wid));
        traceRescue(QStringLiteral("gaveUp"), wid, attempt);
        return;
    }
    dispatch::global(dispatch::QoS::userInitiated).async([weak = Weak(self), wid, app, attempt, element = *element] {
        // Only a definite false counts as restored. An unreadable attribute leads to another
        // attempt, not to a re-close.
        const bool restored = readMinimized(element) == false;
        dispatch::main().async([weak, wid, app, attempt, element, restored] {
            MinimizedCloseRescue* s = alive(weak);
            if (!s || !s->host.hasPanel() || !s->host.isTrackedForCloseRescue(wid)) return;
            s->continueRescueAfterReadBack(wid, app, attempt, element, restored);
        });
    });
}

void MinimizedCloseRescue::continueRescueAfterReadBack(uint32_t wid, const workspace::RunningApplication& app, int attempt,
                                                    const ax::Element& element, bool restored)
{
    if (restored) {
        appLog(QStringLiteral("[AppWindowSwitcher] 最小化补救已回屏，激活并重关 wid=%1").arg(wid));
        traceRescue(QStringLiteral("restored"), wid, attempt);
        // The card is updated before the first press so that it no longer shows the window as
        // minimized. The press count starts at 0, independent of the read-back attempt.
        host.markCardUnminimized(wid);
        recloseAfterRescue(wid, app, 0);
        return;
    }
    // Attempts 0 to 4 schedule another read, and attempt 5 falls through to the next stage. Within
    // a stage the reads thus come about 0, 0.12, 0.20, 0.28, 0.36 and 0.44 s after the un-minimize
    // call, plus the time the reads take.
    if (attempt <= kMinimizedRescueLastReadBack) {
        const dispatch::Seconds delay = attempt == 0 ? kMinimizedRescueFirstReadBackDelay : kMinimizedRescueReadBackDelay;
        dispatch::main().asyncAfter(delay, [weak = Weak(self), wid, app, attempt] {
            if (MinimizedCloseRescue* s = alive(weak)) s->readBackAfterUnminimize(wid, app, attempt + 1);
        });
        return;
    }
    // Reopen is used up but the write has not been tried: the write starts with attempt 0 and so
    // gets its own six reads.
    if (marks.minimizedCloseReopenedWindowIDs.contains(wid) && !marks.minimizedCloseAXRetriedWindowIDs.contains(wid)) {
        appLog(QStringLiteral("[AppWindowSwitcher] 最小化补救 reopen 等满未回屏，转 AX 写属性 wid=%1").arg(wid));
        unminimizeForCloseRescue(wid, app, 0);
        return;
    }
    if (!marks.minimizedCloseRefreshedWindowIDs.contains(wid)) {
        // Marked before the listing starts, so the fresh element is tried once: when its six reads
        // fail too, the branch above is skipped and the rescue gives up.
        marks.minimizedCloseRefreshedWindowIDs.insert(wid);
        {
            // The inner block releases the lock before the logging and before the listing is
            // queued.
            std::lock_guard guard(SkyLight::lock());
            SkyLight::evictBadElement(app.processIdentifier(), wid, element);
        }
        appLog(QStringLiteral("[AppWindowSwitcher] 最小化补救解除未生效，换鲜元素重试 wid=%1").arg(wid));
        traceRescue(QStringLiteral("freshElement"), wid);
        dispatch::global(dispatch::QoS::userInitiated).async([weak = Weak(self), wid, app] {
            refreshElementForCloseRescue(weak, app.processIdentifier(), wid, app);
        });
        return;
    }
    marks.minimizedCloseRefreshedWindowIDs.erase(wid);
    appLog(QStringLiteral("[AppWindowSwitcher] 最小化补救换鲜元素后解除仍未生效，放弃 wid=%1").arg(wid));
    traceRescue(QStringLiteral("gaveUp"), wid, attempt);
}

// Static with a weak handle because it runs off main, where the rescue must not be touched; it
// returns to main before using any state.
void MinimizedCloseRescue::refreshElementForCloseRescue(const Weak& weak, int32_t pid,
                                                     uint32_t wid, const workspace::RunningApplication& app)
{
    const std::optional<ax::Element> fresh = listedWindowElement(pid, wid);
    dispatch::main().async([weak, pid, wid, app, fresh] {
        MinimizedCloseRescue* s = alive(weak);
        if (!s) return;
        if (!fresh) {
            s->marks.minimizedCloseRefreshedWindowIDs.erase(wid);
            appLog(QStringLiteral("[AppWindowSwitcher] 最小化补救换鲜元素无果，放弃 wid=%1").arg(wid));
            traceRescue(QStringLiteral("gaveUp"), wid);
            return;
        }
        // Adoption has to come first: unminimizeForCloseRescue takes its element from the card,
        // and would otherwise write through the old one again.
        s->adoptRescueElement(pid, wid, *fresh);
        s->unminimizeForCloseRescue(wid, app, 0);
    });
}

// Both holders are updated together, so the next read through the card and the fallback lookup in
// recloseAfterRescue use the same element. The lock covers only the cache, not the call to the
// host.
void MinimizedCloseRescue::adoptRescueElement(int32_t pid, uint32_t wid, const ax::Element& element)
{
    host.setCardElement(wid, element);
    std::lock_guard guard(SkyLight::lock());
    SkyLight::cacheElement(pid, wid, element);
}

// --- Re-close ---

void MinimizedCloseRescue::recloseAfterRescue(uint32_t wid, const workspace::RunningApplication& app, int attempt)
{
    // Checked before activating, so an app is not brought forward once the panel has closed or the
    // window is gone.
    if (!host.hasPanel() || !host.isTrackedForCloseRescue(wid)) return;
    // Activation happens once, ahead of the first press; the following rounds only press.
    if (attempt == 0) app.activate();
    traceRescue(QStringLiteral("reclose"), wid, attempt);
    dispatch::global(dispatch::QoS::userInitiated).async([weak = Weak(self), wid, app, attempt] {
        const int32_t pid = app.processIdentifier();
        // Each round lists the window afresh and turns to the cached element only when the listing
        // lacks it.
        std::optional<ax::Element> element = listedWindowElement(pid, wid);
        if (!element) element = SkyLight::cachedElement(pid, wid);
        if (element) {
            // A failed press does not fall back to "AXClose": the next round presses again.
            const ax::AttributeResult button = ax::copyAttribute(*element, ax::kAXCloseButtonAttribute);
            const std::optional<ax::Element> press = button.ok() ? button.value.asElement() : std::nullopt;
            if (press && !press->isNull()) ax::performAction(*press, ax::kAXPressAction);
            else ax::performAction(*element, ax::kAXCloseAction);
        }
        dispatch::main().async([weak, wid, app, attempt, element] {
            MinimizedCloseRescue* s = alive(weak);
            if (!s) return;
            // Without an element the chain ends here, with no further round.
            if (!element) {
                appLog(QStringLiteral("[AppWindowSwitcher] 最小化补救重关无可用元素 wid=%1 attempt=%2").arg(wid).arg(attempt));
                return;
            }
            if (!s->host.hasPanel() || !s->host.isTrackedForCloseRescue(wid)) return;
            s->adoptRescueElement(app.processIdentifier(), wid, *element);
            // Attempt 10 still schedules attempt 11; after that one, 12 > 11 stops the chain.
            // There is no success check: the presses end early when the window is no longer
            // tracked.
            if (attempt + 1 > kMinimizedRescueLastPress) return;
            dispatch::main().asyncAfter(kMinimizedRescuePressInterval, [weak, wid, app, attempt] {
                MinimizedCloseRescue* again = alive(weak);
                if (again && again->host.isTrackedForCloseRescue(wid)) again->recloseAfterRescue(wid, app, attempt + 1);
            });
        });
    });
}

// --- Apple events ---

int32_t MinimizedCloseRescue::sendReopenAppleEvent(int32_t pid)
{
    // No reply is requested, so the returned status can speak only of the sending, not of what the
    // app did with the event.
    system::AppleEvent event{system::kCoreEventClass, system::kAEReopenApplication, {}};
    event.parameters[system::keyAEReopenAsk] = {system::typeAEBoolean, QByteArray(1, '\1')};
    return system::sendAppleEvent(event, pid, system::kAESendNoReplyNeverInteractDontRecord, system::kAEDefaultTimeout);
}

// The window number serves the ownership check and the trace; the event itself is addressed by
// process and has no parameters.
bool MinimizedCloseRescue::sendCloseAppleEvent(uint32_t wid, int32_t pid)
{
    // Sent only while the window list still names that process as the window's owner: the number
    // may belong to another app's window by now.
    const std::optional<platform::ValueArray> listed =
        windowserver::copyWindowInfo(windowserver::kCGWindowListOptionIncludingWindow, wid);
    // The tests run in this order so that front() is not reached on a missing or empty list, nor
    // the owner looked up in an entry that is no dictionary.
    const bool owned = listed && !listed->empty() && listed->front().asDict() &&
                       listed->front()[windowserver::kCGWindowOwnerPID].asInt64() == int64_t(pid);
    if (owned) {
        const system::AppleEvent event{system::kCoreEventClass, system::kAECloseApplicationWindow, {}};
        system::sendAppleEvent(event, pid, system::kAESendNoReplyNeverInteractDontRecord, system::kAEDefaultTimeout);
    }
    traceAppleEvent(system::kAECloseApplicationWindow, wid, owned);
    // True means that the owner matched and the event was handed over; the status of the sending
    // is not part of the answer.
    return owned;
}

void MinimizedCloseRescue::scheduleCloseAppleEvent(uint32_t wid, int32_t pid)
{
    // Only plain numbers are captured, so this runs even after the rescue is destroyed. The owner
    // is checked when the delay is over, not when it is scheduled.
    dispatch::global(dispatch::QoS::utility).asyncAfter(kCloseAppleEventDelay, [wid, pid] { sendCloseAppleEvent(wid, pid); });
}

} // namespace velmor
