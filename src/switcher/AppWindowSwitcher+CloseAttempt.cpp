// One close attempt: the window is registered as closing, its close button is pressed on a global
// queue, and the result is judged on main. With the close effect on, a press that succeeded is a
// close at once: the card joins the batch and a confirmation waits for the window's death and the
// effect's end; 1.5 s without the death lands it as failed, with the card back. A failed press is
// retried once with the app activated, then handed to the recovery. With the effect off the window
// only stays registered as a pending close, which its check and its 1.5 s time-out settle.

#include "switcher/AppWindowSwitcher.h"

#include "actions/CloseTrace.h"
#include "inventory/AppWindowMonitor.h"
#include "platform/Diagnostics.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherCloseEffect.h"
#include "switcher/CloseBatch.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;


// Carries a window's close from the button press to a settled end, with its state split between
// pendingCloseWindowIDs and its timers, the close batch, and one CloseConfirmation record per
// optimistic close. Only the press leaves main; its result and the time-outs are posted back
// there. The close is finalized once the window has died and the effect has finished, in whichever
// order, and the resolved flag makes late callbacks return. The effect setting is read anew on
// each call, so it can differ between registration and press result. A record from an earlier
// session no longer touches the cards.
bool AppWindowSwitcher::isCloseEffectModeOn()
{
    const QString effect = SwitcherSettings::closeEffect();
    return effect == u"particles" || effect == u"wipe";
}

std::shared_ptr<CloseConfirmation> AppWindowSwitcher::closeConfirmation(uint32_t wid) const
{
    // The search goes by window number and ignores the session. That is enough because
    // beginOptimisticClose evicts a record of another session before it adds a new one for the
    // same window.
    const auto it = std::find_if(closeConfirmationInfos.begin(), closeConfirmationInfos.end(),
                                 [wid](const auto& record) { return record->windowID == wid; });
    return it == closeConfirmationInfos.end() ? nullptr : *it;
}

// --- Attempt and registration ---

void AppWindowSwitcher::attemptCloseWindow(uint32_t wid, const workspace::RunningApplication& app, bool retry)
{
    traceEntry(QStringLiteral("attemptCloseWindow"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(int64_t(wid))}, {QStringLiteral("retry"), Value(retry)}};
    });
    const std::optional<size_t> index = cardIndex(wid);
    // The card can disappear while a retry waits for its delay, so panel and card are checked
    // again on each attempt.
    if (!switcherWindow() || !index) return;
    const std::optional<ax::Element> element = currentWindows[*index].window;
    // Without an accessibility element there is no button to press. The first attempt goes off to
    // resolve one; a retry that still has none gives up on pressing and goes to the eviction.
    if (!element) {
        if (!retry) {
            resolveElementForClose(app, wid);
            return;
        }
        appLog(QStringLiteral("[AppWindowSwitcher] 跨 Space 窗口重开仍无 AX 元素 windowID=%1").arg(wid));
        evictZombieWindow(wid, app, 0);
        return;
    }
    // A retry after a failed press follows an attempt that already went through one of the
    // registration branches, so it activates the app and leaves the running time-out as it is.
    if (retry) {
        app.activate();
    } else if (isCloseEffectModeOn()) {
        registerEffectClose(wid);
    } else {
        registerPendingClose(wid);
        schedulePostPressVerification(wid, app);
    }
    // An accessibility request waits for the other app to answer, so the press stays off main. The
    // task carries copies and a weak reference, and the function it calls has no switcher object
    // to read state from.
    dispatch::global(dispatch::QoS::userInitiated).async(
        [weak = weakSelf(), retry, element = *element, pid = app.processIdentifier(), wid, app] {
            pressCloseInBackground(weak, retry, element, pid, wid, app);
        });
}

void AppWindowSwitcher::registerEffectClose(uint32_t wid)
{
    // A second request for a window that is already registered must not arm the time-out again, or
    // repeated requests would keep pushing it back.
    if (containsWindow(pendingCloseWindowIDs, wid)) return;
    closeBatchPart->cancelDeferredShrink();
    pendingCloseWindowIDs.push_back(wid);
    CloseTrace::window(QStringLiteral("registered"), wid,
                       [] { return ValueDict{{QStringLiteral("mode"), Value(QStringLiteral("effect"))}}; });
    // A press whose answer never comes back as an optimistic close (the mode read "none" by then,
    // or the card went first) would leave the window closing for good: the same time-out as a
    // pending close settles it. The confirmation's own time-out takes over once it exists.
    armPendingCloseTimeout(wid);
}

void AppWindowSwitcher::registerPendingClose(uint32_t wid)
{
    if (!switcherWindow() || !cardIndex(wid)) return;
    // A window already in the batch is refused too, because its settling belongs to the batch.
    if (containsWindow(pendingCloseWindowIDs, wid) || closeBatchPart->isInBatch(wid))
        return;
    closeBatchPart->cancelDeferredShrink();
    pendingCloseWindowIDs.push_back(wid);
    appLog(QStringLiteral("[AppWindowSwitcher] 待确认关闭登记 wid=%1 队列=%2").arg(wid).arg(closeIDsText(pendingCloseWindowIDs)));
    CloseTrace::window(QStringLiteral("registered"), wid,
                       [] { return ValueDict{{QStringLiteral("mode"), Value(QStringLiteral("pending"))}}; });
    armPendingCloseTimeout(wid);
}

void AppWindowSwitcher::armPendingCloseTimeout(uint32_t wid)
{
    // The old timer has to be cancelled before it is replaced, or it would still fire and settle
    // the window early. With 1.5 s, arming at 10.0 and again at 11.0 must end at 12.5, not 11.5.
    if (const auto it = pendingCloseWorkItems.find(wid); it != pendingCloseWorkItems.end() && it->second)
        it->second->cancel();
    auto item = dispatch::WorkItem::create([weak = weakSelf(), wid] {
        if (AppWindowSwitcher* s = alive(weak)) s->handlePendingCloseTimeout(wid);
    });
    pendingCloseWorkItems[wid] = item;
    pendingCloseWorkItemDue[wid] = dispatch::uptime() + pendingCloseTimeout;
    dispatch::main().asyncAfter(pendingCloseTimeout, item);
}

// --- Pending closes ---

void AppWindowSwitcher::cancelPendingClose(uint32_t wid)
{
    // Takes back the whole registration: timer, due time and list entry. Each part may be missing,
    // so a call for an unregistered window changes nothing.
    if (const auto it = pendingCloseWorkItems.find(wid); it != pendingCloseWorkItems.end()) {
        if (it->second) it->second->cancel();
        pendingCloseWorkItems.erase(it);
    }
    pendingCloseWorkItemDue.erase(wid);
    const auto it = std::find(pendingCloseWindowIDs.begin(), pendingCloseWindowIDs.end(), wid);
    if (it != pendingCloseWindowIDs.end()) pendingCloseWindowIDs.erase(it);
}

void AppWindowSwitcher::handlePendingCloseTimeout(uint32_t wid)
{
    // The timer is already running at this point, so its entry is only forgotten, not cancelled.
    pendingCloseWorkItems.erase(wid);
    pendingCloseWorkItemDue.erase(wid);
    const auto it = std::find(pendingCloseWindowIDs.begin(), pendingCloseWindowIDs.end(), wid);
    // If the window has left the list by other means, the close is already settled and the batch
    // is not told of a time-out.
    if (it == pendingCloseWindowIDs.end()) return;
    pendingCloseWindowIDs.erase(it);
    appLog(QStringLiteral("[AppWindowSwitcher] 待确认关闭超时，窗口未真正关闭 wid=%1 剩余pending=%2")
               .arg(wid)
               .arg(closeIDsText(pendingCloseWindowIDs)));
    CloseTrace::window(QStringLiteral("pendingTimeout"), wid);
    closeBatchPart->handlePendingCloseTimedOut(wid);
}

void AppWindowSwitcher::schedulePostPressVerification(uint32_t wid, const workspace::RunningApplication& app)
{
    // The delay counts from registration, not from the end of the press: attemptCloseWindow
    // schedules this check before it queues the press.
    dispatch::main().asyncAfter(kPostPressVerificationDelay, [weak = weakSelf(), wid, app] {
        if (AppWindowSwitcher* s = alive(weak)) s->verifyCloseAfterPress(wid, app, 0);
    });
}

// --- Press ---

void AppWindowSwitcher::pressCloseInBackground(const std::weak_ptr<AppWindowSwitcher*>& weak, bool retry,
                                               const ax::Element& element, int32_t pid, uint32_t wid,
                                               const workspace::RunningApplication& app)
{
    // Only a retry focuses the window first. This runs on the same background task, so the focus
    // request is made before the press.
    if (retry) focusAXWindow(element, pid);
    const bool success = pressCloseButton(element);
    dispatch::main().async([weak, success, wid, app, retry] {
        if (AppWindowSwitcher* s = alive(weak)) s->handleClosePressResult(success, wid, app, retry);
    });
}

void AppWindowSwitcher::handleClosePressResult(bool success, uint32_t wid, const workspace::RunningApplication& app,
                                               bool retry)
{
    CloseTrace::window(QStringLiteral("pressed"), wid, [&] {
        return ValueDict{{QStringLiteral("ok"), Value(success)}, {QStringLiteral("retry"), Value(retry)}};
    });
    if (success) {
        // With the effect off, a successful press changes nothing here; the check and the time-out
        // armed at registration decide what became of the window.
        if (isCloseEffectModeOn()) beginOptimisticClose(wid, app);
        return;
    }
    if (!switcherWindow()) return;
    // A failure matters as long as one of the three still knows the window: a card, the batch
    // queue or the registrations. Otherwise it is dropped without a retry.
    if (!cardIndex(wid) && !closeBatchPart->isQueued(wid) && !containsWindow(pendingCloseWindowIDs, wid)) return;
    if (!retry) {
        appLog(QStringLiteral("[AppWindowSwitcher] 关闭选中窗口首次失败，激活后重试 windowID=%1").arg(wid));
        // Passing true for retry limits this to one more press, since a second failure goes past
        // this branch to the recovery.
        dispatch::main().asyncAfter(kCloseRetryDelay, [weak = weakSelf(), wid, app] {
            if (AppWindowSwitcher* s = alive(weak)) s->attemptCloseWindow(wid, app, true);
        });
        return;
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 关闭选中窗口重试失败 windowID=%1").arg(wid));
    recoverHalfDeadClose(wid, app);
}

// --- Optimistic close and its confirmation ---

void AppWindowSwitcher::beginOptimisticClose(uint32_t wid, const workspace::RunningApplication& app)
{
    const std::optional<size_t> index = cardIndex(wid);
    if (!switcherWindow() || !index) return;
    // A copy, because the record and the batch need the card after currentWindows has changed.
    const AXWindowInfo card = currentWindows[*index];

    const auto stale = std::find_if(closeConfirmationInfos.begin(), closeConfirmationInfos.end(), [&](const auto& r) {
        return r->windowID == wid && r->sessionGeneration != sessionGeneration;
    });
    if (stale != closeConfirmationInfos.end()) {
        // This reference keeps the record alive past the erase, as the log line still reads its
        // generation. Marking it resolved makes its outstanding callbacks return. An evicted
        // record is not counted as a failure.
        const std::shared_ptr<CloseConfirmation> old = *stale;
        old->resolved = true;
        if (old->timeoutWorkItem) old->timeoutWorkItem->cancel();
        old->timeoutWorkItem.reset();
        old->timeoutDue.reset();
        SwitcherCloseEffect::cancel(old->effectToken);
        old->effectToken.reset();
        closeConfirmationInfos.erase(stale);
        appLog(QStringLiteral("[AppWindowSwitcher] 同窗在新会话再次关闭，驱逐旧确认记录 wid=%1 gen=%2")
                   .arg(wid)
                   .arg(old->sessionGeneration));
    }
    // From here the window is in the batch or has its record, whose time-out settles it rather
    // than the registration's.
    if (const auto it = pendingCloseWorkItems.find(wid); it != pendingCloseWorkItems.end()) {
        // Only the timer goes. The window number stays in pendingCloseWindowIDs until the record
        // is finalized or lands as failed in this session.
        if (it->second) it->second->cancel();
        pendingCloseWorkItems.erase(it);
        pendingCloseWorkItemDue.erase(wid);
    }
    const auto current = std::find_if(closeConfirmationInfos.begin(), closeConfirmationInfos.end(), [&](const auto& r) {
        return r->windowID == wid && r->sessionGeneration == sessionGeneration;
    });
    // A second successful press for the same window in the same session stops here, so it starts
    // neither another record nor another effect.
    if (closeBatchPart->isQueued(wid) || current != closeConfirmationInfos.end()) return;

    auto record = std::make_shared<CloseConfirmation>();
    record->windowID = wid;
    record->pid = app.processIdentifier();
    record->sessionGeneration = sessionGeneration;
    record->info = card;
    // The record is listed before the batch and the effect start, so code they call can already
    // find it through closeConfirmation.
    closeConfirmationInfos.push_back(record);

    closeBatchPart->enterCloseBatch(wid, card);
    appLog(QStringLiteral("[AppWindowSwitcher] press 成功，乐观起播关闭特效 wid=%1 队列=%2").arg(wid).arg(closeIDsText(closeBatchPart->state().closeQueue)));
    CloseTrace::window(QStringLiteral("optimistic"), wid, [&] {
        platform::ValueArray queue;
        for (uint32_t id : closeBatchPart->state().closeQueue) queue.push_back(Value(int64_t(id)));
        return ValueDict{{QStringLiteral("queue"), Value(queue)}};
    });
    armCloseConfirmationTimeout(record, pendingCloseTimeout);
    closeBatchPart->startNextCloseEffect();
    // Starting the effect may already have settled the record, and then there is no death left to
    // ask about.
    if (record->resolved) return;
    const std::weak_ptr<CloseConfirmation> weakRecord = record;
    AppWindowMonitor::shared().confirmCloseDeath(record->pid, wid, [weak = weakSelf(), weakRecord](bool dead) {
        if (AppWindowSwitcher* s = alive(weak)) s->handleCloseDeathVerdict(dead, weakRecord, 0);
    });
}

void AppWindowSwitcher::armCloseConfirmationTimeout(const std::shared_ptr<CloseConfirmation>& record,
                                                    dispatch::Seconds seconds)
{
    // The record owns its work item, so a strong reference inside the closure would form a cycle
    // and keep both alive.
    const std::weak_ptr<CloseConfirmation> weakRecord = record;
    record->timeoutWorkItem = dispatch::WorkItem::create([weak = weakSelf(), weakRecord] {
        if (AppWindowSwitcher* s = alive(weak)) s->handleCloseConfirmationTimeout(weakRecord);
    });
    record->timeoutDue = dispatch::uptime() + seconds;
    dispatch::main().asyncAfter(seconds, record->timeoutWorkItem);
}

void AppWindowSwitcher::handleCloseConfirmationTimeout(const std::weak_ptr<CloseConfirmation>& weakRecord)
{
    const std::shared_ptr<CloseConfirmation> record = weakRecord.lock();
    if (!record || record->resolved) return;
    record->timeoutDue.reset();
    // The time-out does not count as a failure by itself: the monitor is asked once more, and the
    // record is checked again in the answer because it may have been resolved meanwhile.
    AppWindowMonitor::shared().confirmCloseDeathAtTimeout(record->pid, record->windowID,
                                                          [weak = weakSelf(), weakRecord](bool dead) {
        AppWindowSwitcher* s = alive(weak);
        const std::shared_ptr<CloseConfirmation> r = weakRecord.lock();
        if (!s || !r || r->resolved) return;
        if (!dead) return s->landFailedOptimisticClose(r);
        s->markCloseConfirmationWindowDied(r->windowID);
        // Dead, but its effect has not ended: the effect is cancelled and the card leaves as usual.
        if (!r->resolved) s->landFailedOptimisticClose(r);
    });
}

void AppWindowSwitcher::markCloseConfirmationWindowDied(uint32_t wid)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    const std::shared_ptr<CloseConfirmation> record = closeConfirmation(wid);
    // Only the first report of a death counts; later ones, and those for windows without a record,
    // are ignored.
    if (!record || record->resolved || record->windowDied) return;
    record->windowDied = true;
    finalizeCloseConfirmation(record);
}

void AppWindowSwitcher::finalizeCloseConfirmation(const std::shared_ptr<CloseConfirmation>& record)
{
    // Both signals call this and the later one gets through: if the window dies first, the call
    // returns here and the effect's end completes the close.
    if (record->resolved || !record->windowDied || !record->effectFinished) return;
    const uint32_t wid = record->windowID;
    record->resolved = true;
    if (record->timeoutWorkItem) record->timeoutWorkItem->cancel();
    record->timeoutWorkItem.reset();
    record->timeoutDue.reset();
    // Callers must pass a shared_ptr of their own, not a reference to an element of
    // closeConfirmationInfos: erasing shifts the elements, and the reference would no longer name
    // this record.
    std::erase_if(closeConfirmationInfos, [&](const auto& r) { return r == record; });
    CloseTrace::window(QStringLiteral("finalized"), wid);
    // After a change of session or with the panel gone there is no card of this close to remove.
    // The report still has to run, as this may have been the last open record.
    if (record->sessionGeneration != sessionGeneration || !switcherWindow()) {
        reportCloseFailures();
        return;
    }
    std::erase(pendingCloseWindowIDs, wid);
    closeRescue.forgetMinimizedCloseRescue(wid);
    closeBatchPart->forgetPrunedCard(wid);
    closeBatchPart->completeQueuedClose(wid);
}

void AppWindowSwitcher::landFailedOptimisticClose(const std::shared_ptr<CloseConfirmation>& record)
{
    if (record->resolved) return;
    const uint32_t wid = record->windowID;
    if (record->windowDied) {
        appLog(QStringLiteral("[AppWindowSwitcher] 超时收口时窗口已确认死亡，补特效信号正常摘卡 wid=%1").arg(wid));
        if (record->timeoutWorkItem) record->timeoutWorkItem->cancel();
        record->timeoutWorkItem.reset();
        record->timeoutDue.reset();
        SwitcherCloseEffect::cancel(record->effectToken);
        record->effectToken.reset();
        // The cancelled effect is marked as finished so that finalizeCloseConfirmation lets the
        // record through. It must not be marked resolved here, or that call would return at once.
        record->effectFinished = true;
        finalizeCloseConfirmation(record);
        return;
    }
    record->resolved = true;
    record->timeoutWorkItem.reset();
    record->timeoutDue.reset();
    appLog(QStringLiteral("[AppWindowSwitcher] 乐观关闭失败，取消特效并复原卡片 wid=%1").arg(wid));
    SwitcherCloseEffect::cancel(record->effectToken);
    record->effectToken.reset();
    std::erase_if(closeConfirmationInfos, [&](const auto& r) { return r == record; });

    // A close begun in session 4 that fails in session 5 has no card to restore, so it is added to
    // the failure count; in its own session with the panel open, the batch handles the card.
    const bool counted = record->sessionGeneration != sessionGeneration || !switcherWindow();
    CloseTrace::window(QStringLiteral("failed"), wid, [&] { return ValueDict{{QStringLiteral("counted"), Value(counted)}}; });
    if (counted) {
        ++closeConfirmationFailureCount;
        reportCloseFailures();
        return;
    }
    std::erase(pendingCloseWindowIDs, wid);
    closeRescue.forgetMinimizedCloseRescue(wid);
    closeBatchPart->dropFailedClose(wid);
}

void AppWindowSwitcher::reportCloseFailures()
{
    // Failures are held back until the last record is gone, so they are shown together: of three
    // closes with two failures, one message reports 2. Callers therefore erase their record before
    // they call this.
    if (!closeConfirmationInfos.empty()) return;
    // The count is reset before the panel is checked, so a tally that completes while a panel is
    // open is discarded and does not carry over into a later message.
    const int count = std::exchange(closeConfirmationFailureCount, 0);
    if (count < 1 || switcherWindow()) return;
    CloseTrace::shared().trace(QStringLiteral("failureHUD"), [count] { return ValueDict{{QStringLiteral("count"), Value(count)}}; });
    showCloseFailuresHUD(count);
}

} // namespace velmor
