// One close attempt: the window is registered as closing, its close button is pressed on a global
// queue, and the result is judged on main. With the close effect on, a press that succeeded is a
// close at once: the card joins the batch and a confirmation waits for the window's death and the
// effect's end; 1.5 s without the death lands it as failed, with the card back. A failed press is
// retried once with the app activated, then handed to the recovery. With the effect off the window
// only stays registered as a pending close, which its check and its 1.5 s time-out settle.

#include "switcher/WindowCloser.h"

#include "actions/CloseTrace.h"
#include "inventory/AppWindowMonitor.h"
#include "platform/Diagnostics.h"
#include "platform/ax/Accessibility.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherCloseEffect.h"
#include "switcher/CloseBatch.h"
#include "switcher/CloseConfirmation.h"
#include "switcher/FocusAndLaunch.h"
#include "switcher/WindowCloserHost.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

// The setting is read anew at each call, so the mode can differ between the registration of a
// close and the answer to its press. Any value other than these two counts as off.
bool WindowCloser::isCloseEffectModeOn()
{
    const QString effect = SwitcherSettings::closeEffect();
    return effect == u"particles" || effect == u"wipe";
}

// Matches by window number alone, whatever session the record belongs to. beginOptimisticClose
// evicts a record of another session before it adds its own, so the first match is enough. Null
// when the window has no record.
std::shared_ptr<CloseConfirmation> WindowCloser::closeConfirmation(uint32_t wid) const
{
    const auto it = std::find_if(closes.closeConfirmationInfos.begin(), closes.closeConfirmationInfos.end(),
                                 [wid](const auto& record) { return record->windowID == wid; });
    return it == closes.closeConfirmationInfos.end() ? nullptr : *it;
}

// --- Attempt and registration ---

void WindowCloser::attemptCloseWindow(uint32_t wid, const workspace::RunningApplication& app, bool retry)
{
    traceEntry(QStringLiteral("attemptCloseWindow"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(int64_t(wid))}, {QStringLiteral("retry"), Value(retry)}};
    });
    const std::optional<size_t> index = host.cardIndex(wid);
    if (!host.hasPanel() || !index) return;
    const std::optional<ax::Element> element = host.cards()[*index].window;
    // A card built from the window server's list carries no element. The first attempt goes to
    // look for one; a retry that still has none gives up on pressing and goes to the eviction, so
    // the two steps cannot alternate forever.
    if (!element) {
        if (!retry) {
            resolveElementForClose(app, wid);
            return;
        }
        appLog(QStringLiteral("[AppWindowSwitcher] 跨 Space 窗口重开仍无 AX 元素 windowID=%1").arg(wid));
        evictZombieWindow(wid, app, 0);
        return;
    }
    // A retry only activates the app and registers nothing, as registration belongs to the first
    // attempt. That attempt registers before the press is dispatched, so the answer finds the
    // window already marked as closing.
    if (retry) {
        app.activate();
    } else if (isCloseEffectModeOn()) {
        registerEffectClose(wid);
    } else {
        registerPendingClose(wid);
        schedulePostPressVerification(wid, app);
    }
    // The job carries copies of the element and the app and only a weak reference to the closer,
    // which may be gone before the press returns. Panel and close state are left to the main
    // queue.
    dispatch::global(dispatch::QoS::userInitiated).async(
        [weak = weakSelf(), retry, element = *element, pid = app.processIdentifier(), wid, app] {
            pressCloseInBackground(weak, retry, element, pid, wid, app);
        });
}

void WindowCloser::registerEffectClose(uint32_t wid)
{
    // A window already registered keeps its first time-out; another attempt neither adds a second
    // entry nor extends the wait.
    if (containsWindow(closes.pendingCloseWindowIDs, wid)) return;
    host.closeBatch().cancelDeferredShrink();
    closes.pendingCloseWindowIDs.push_back(wid);
    CloseTrace::window(QStringLiteral("registered"), wid,
                       [] { return ValueDict{{QStringLiteral("mode"), Value(QStringLiteral("effect"))}}; });
    // A press whose answer never comes back as an optimistic close (the mode read "none" by then,
    // or the card went first) would leave the window closing for good: the same time-out as a
    // pending close settles it. The confirmation's own time-out takes over once it exists.
    armPendingCloseTimeout(wid);
}

void WindowCloser::registerPendingClose(uint32_t wid)
{
    // Unlike the effect's registration, this one also requires a panel that still shows the card,
    // and refuses a window that is already in the close batch.
    if (!host.hasPanel() || !host.cardIndex(wid)) return;
    if (containsWindow(closes.pendingCloseWindowIDs, wid) || host.closeBatch().isInBatch(wid))
        return;
    host.closeBatch().cancelDeferredShrink();
    closes.pendingCloseWindowIDs.push_back(wid);
    appLog(QStringLiteral("[AppWindowSwitcher] 待确认关闭登记 wid=%1 队列=%2").arg(wid).arg(closeIDsText(closes.pendingCloseWindowIDs)));
    CloseTrace::window(QStringLiteral("registered"), wid,
                       [] { return ValueDict{{QStringLiteral("mode"), Value(QStringLiteral("pending"))}}; });
    armPendingCloseTimeout(wid);
}

// Keeps one live timer per window: the earlier item is cancelled before its entry is replaced. The
// item and its due time sit in two maps under the same number and must be added and removed
// together. With a time-out of 1.5 s, a timer armed at uptime 100.0 is due at 101.5.
void WindowCloser::armPendingCloseTimeout(uint32_t wid)
{
    if (const auto it = closes.pendingCloseWorkItems.find(wid); it != closes.pendingCloseWorkItems.end() && it->second)
        it->second->cancel();
    auto item = dispatch::WorkItem::create([weak = weakSelf(), wid] {
        if (WindowCloser* c = alive(weak)) c->handlePendingCloseTimeout(wid);
    });
    closes.pendingCloseWorkItems[wid] = item;
    closes.pendingCloseWorkItemDue[wid] = dispatch::uptime() + pendingCloseTimeout;
    dispatch::main().asyncAfter(pendingCloseTimeout, item);
}

// --- Pending closes ---

void WindowCloser::cancelPendingClose(uint32_t wid)
{
    // Erasing the entry only drops the map's reference. The item is already scheduled on the main
    // queue, so it has to be cancelled as well, or it would still fire.
    if (const auto it = closes.pendingCloseWorkItems.find(wid); it != closes.pendingCloseWorkItems.end()) {
        if (it->second) it->second->cancel();
        closes.pendingCloseWorkItems.erase(it);
    }
    closes.pendingCloseWorkItemDue.erase(wid);
    // Removing one entry is enough, since both registrations refuse a number that is already
    // listed. An unknown window passes through without effect.
    const auto it = std::find(closes.pendingCloseWindowIDs.begin(), closes.pendingCloseWindowIDs.end(), wid);
    if (it != closes.pendingCloseWindowIDs.end()) closes.pendingCloseWindowIDs.erase(it);
}

void WindowCloser::handlePendingCloseTimeout(uint32_t wid)
{
    // The timer has fired, so its entries go first, even when the window turns out to be settled.
    closes.pendingCloseWorkItems.erase(wid);
    closes.pendingCloseWorkItemDue.erase(wid);
    const auto it = std::find(closes.pendingCloseWindowIDs.begin(), closes.pendingCloseWindowIDs.end(), wid);
    // A window no longer in the list was settled by another path, so no time-out is reported for
    // it.
    if (it == closes.pendingCloseWindowIDs.end()) return;
    closes.pendingCloseWindowIDs.erase(it);
    appLog(QStringLiteral("[AppWindowSwitcher] 待确认关闭超时，窗口未真正关闭 wid=%1 剩余pending=%2")
               .arg(wid)
               .arg(closeIDsText(closes.pendingCloseWindowIDs)));
    CloseTrace::window(QStringLiteral("pendingTimeout"), wid);
    // The batch is told last, when the window no longer counts as pending.
    host.closeBatch().handlePendingCloseTimedOut(wid);
}

// The delay runs from the registration, not from the answer to the press: attemptCloseWindow calls
// this before it dispatches the press, so a press that hangs does not hold the check back.
void WindowCloser::schedulePostPressVerification(uint32_t wid, const workspace::RunningApplication& app)
{
    dispatch::main().asyncAfter(kPostPressVerificationDelay, [weak = weakSelf(), wid, app] {
        if (WindowCloser* c = alive(weak)) c->verifyCloseAfterPress(wid, app, 0);
    });
}

// --- Press ---

void WindowCloser::pressCloseInBackground(const Weak& weak, bool retry,
                                               const ax::Element& element, int32_t pid, uint32_t wid,
                                               const workspace::RunningApplication& app)
{
    // Only a retry brings the window to the front before pressing. The first attempt leaves the
    // focus alone, so an ordinary close does not disturb what the user is working in.
    if (retry) FocusAndLaunch::focusAXWindow(element, pid);
    const bool success = pressCloseButton(element);
    dispatch::main().async([weak, success, wid, app, retry] {
        if (WindowCloser* c = alive(weak)) c->handleClosePressResult(success, wid, app, retry);
    });
}

void WindowCloser::handleClosePressResult(bool success, uint32_t wid, const workspace::RunningApplication& app,
                                               bool retry)
{
    CloseTrace::window(QStringLiteral("pressed"), wid, [&] {
        return ValueDict{{QStringLiteral("ok"), Value(success)}, {QStringLiteral("retry"), Value(retry)}};
    });
    if (success) {
        // With the effect off, a successful press does nothing more here, because success only
        // means that the button took the press. The check and the time-out set at registration
        // find out whether the window really went.
        if (isCloseEffectModeOn()) beginOptimisticClose(wid, app);
        return;
    }
    if (!host.hasPanel()) return;
    // A failure matters only while the window still has a card, a place in the queue or a pending
    // registration. Without any of these there is nothing to retry or restore.
    if (!host.cardIndex(wid) && !host.closeBatch().isQueued(wid) && !containsWindow(closes.pendingCloseWindowIDs, wid)) return;
    if (!retry) {
        appLog(QStringLiteral("[AppWindowSwitcher] 关闭选中窗口首次失败，激活后重试 windowID=%1").arg(wid));
        // The retry flag travels with the press and comes back with its result, so a second
        // failure falls through to the recovery below and does not start another round.
        dispatch::main().asyncAfter(kCloseRetryDelay, [weak = weakSelf(), wid, app] {
            if (WindowCloser* c = alive(weak)) c->attemptCloseWindow(wid, app, true);
        });
        return;
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 关闭选中窗口重试失败 windowID=%1").arg(wid));
    recoverHalfDeadClose(wid, app);
}

// --- Optimistic close and its confirmation ---

void WindowCloser::beginOptimisticClose(uint32_t wid, const workspace::RunningApplication& app)
{
    const std::optional<size_t> index = host.cardIndex(wid);
    if (!host.hasPanel() || !index) return;
    // A copy, because the list may change once the window enters the batch. The record keeps it as
    // well, independent of the panel's list.
    const AXWindowInfo card = host.cards()[*index];

    // A record left from another session would block this close or settle it with old results.
    // With the host at generation 5, a record of generation 4 is evicted here, while one of
    // generation 5 stays and ends this call further down.
    const auto stale = std::find_if(closes.closeConfirmationInfos.begin(), closes.closeConfirmationInfos.end(), [&](const auto& r) {
        return r->windowID == wid && r->sessionGeneration != host.sessionGeneration();
    });
    if (stale != closes.closeConfirmationInfos.end()) {
        // This reference keeps the record alive past the erase, as the log line still reads its
        // generation. Marking it resolved makes a late time-out return without acting.
        const std::shared_ptr<CloseConfirmation> old = *stale;
        old->resolved = true;
        if (old->timeoutWorkItem) old->timeoutWorkItem->cancel();
        old->timeoutWorkItem.reset();
        old->timeoutDue.reset();
        SwitcherCloseEffect::cancel(old->effectToken);
        old->effectToken.reset();
        closes.closeConfirmationInfos.erase(stale);
        appLog(QStringLiteral("[AppWindowSwitcher] 同窗在新会话再次关闭，驱逐旧确认记录 wid=%1 gen=%2")
                   .arg(wid)
                   .arg(old->sessionGeneration));
    }
    // From here the window is in the batch or has its record, whose time-out settles it rather
    // than the registration's.
    if (const auto it = closes.pendingCloseWorkItems.find(wid); it != closes.pendingCloseWorkItems.end()) {
        // Only the timer is taken over. The window's number stays in pendingCloseWindowIDs until
        // the confirmation is finalized or lands as failed in this session.
        if (it->second) it->second->cancel();
        closes.pendingCloseWorkItems.erase(it);
        closes.pendingCloseWorkItemDue.erase(wid);
    }
    const auto current = std::find_if(closes.closeConfirmationInfos.begin(), closes.closeConfirmationInfos.end(), [&](const auto& r) {
        return r->windowID == wid && r->sessionGeneration == host.sessionGeneration();
    });
    // A second successful press on the same window in the same session stops here, so it gets
    // neither a second record nor a second effect.
    if (host.closeBatch().isQueued(wid) || current != closes.closeConfirmationInfos.end()) return;

    auto record = std::make_shared<CloseConfirmation>();
    record->windowID = wid;
    record->pid = app.processIdentifier();
    record->sessionGeneration = host.sessionGeneration();
    record->info = card;
    closes.closeConfirmationInfos.push_back(record);

    host.closeBatch().enterCloseBatch(wid, card);
    appLog(QStringLiteral("[AppWindowSwitcher] press 成功，乐观起播关闭特效 wid=%1 队列=%2").arg(wid).arg(closeIDsText(host.closeBatch().state().closeQueue)));
    CloseTrace::window(QStringLiteral("optimistic"), wid, [&] {
        platform::ValueArray queue;
        for (uint32_t id : host.closeBatch().state().closeQueue) queue.push_back(Value(int64_t(id)));
        return ValueDict{{QStringLiteral("queue"), Value(queue)}};
    });
    // The time-out is armed before the effect starts, so even an effect that never reports its end
    // has a limit.
    armCloseConfirmationTimeout(record, pendingCloseTimeout);
    host.closeBatch().startNextCloseEffect();
    // Starting the effect may already have settled the record. There is then no death left to ask
    // about.
    if (record->resolved) return;
    // The callback holds the record weakly, so an answer that arrives after the record was dropped
    // finds nothing to act on.
    const std::weak_ptr<CloseConfirmation> weakRecord = record;
    AppWindowMonitor::shared().confirmCloseDeath(record->pid, wid, [weak = weakSelf(), weakRecord](bool dead) {
        if (WindowCloser* c = alive(weak)) c->handleCloseDeathVerdict(dead, weakRecord, 0);
    });
}

void WindowCloser::armCloseConfirmationTimeout(const std::shared_ptr<CloseConfirmation>& record,
                                                    dispatch::Seconds seconds)
{
    // The record owns its work item. A strong reference inside the item would make the two keep
    // each other alive.
    const std::weak_ptr<CloseConfirmation> weakRecord = record;
    record->timeoutWorkItem = dispatch::WorkItem::create([weak = weakSelf(), weakRecord] {
        if (WindowCloser* c = alive(weak)) c->handleCloseConfirmationTimeout(weakRecord);
    });
    record->timeoutDue = dispatch::uptime() + seconds;
    dispatch::main().asyncAfter(seconds, record->timeoutWorkItem);
}

void WindowCloser::handleCloseConfirmationTimeout(const std::weak_ptr<CloseConfirmation>& weakRecord)
{
    const std::shared_ptr<CloseConfirmation> record = weakRecord.lock();
    if (!record || record->resolved) return;
    // The timer has fired, so nothing is due any more, but the record stays unresolved until the
    // monitor has answered.
    record->timeoutDue.reset();
    AppWindowMonitor::shared().confirmCloseDeathAtTimeout(record->pid, record->windowID,
                                                          [weak = weakSelf(), weakRecord](bool dead) {
        WindowCloser* c = alive(weak);
        const std::shared_ptr<CloseConfirmation> r = weakRecord.lock();
        // The answer comes through a callback, and the effect or another death report may have
        // settled the record in the meantime, so everything is tested again.
        if (!c || !r || r->resolved) return;
        if (!dead) return c->landFailedOptimisticClose(r);
        // This finalizes the record at once if the effect has already ended. Otherwise windowDied
        // is set while the record stays open, and the call below takes its branch for a dead
        // window, which supplies the missing end of the effect.
        c->markCloseConfirmationWindowDied(r->windowID);
        // Dead, but its effect has not ended: the effect is cancelled and the card leaves as usual.
        if (!r->resolved) c->landFailedOptimisticClose(r);
    });
}

void WindowCloser::markCloseConfirmationWindowDied(uint32_t wid)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    const std::shared_ptr<CloseConfirmation> record = closeConfirmation(wid);
    // Only the first death report counts. Repeated ones, and reports for windows without a record,
    // are ignored.
    if (!record || record->resolved || record->windowDied) return;
    record->windowDied = true;
    finalizeCloseConfirmation(record);
}

// A close is complete when two signals are in, the window's death and the end of the effect. They
// may come in either order: the first call returns here and the one that brings the second signal
// goes on.
void WindowCloser::finalizeCloseConfirmation(const std::shared_ptr<CloseConfirmation>& record)
{
    if (record->resolved || !record->windowDied || !record->effectFinished) return;
    const uint32_t wid = record->windowID;
    // Set before the calls to the host and the batch, so that anything they trigger sees a settled
    // record and cannot finalize it twice.
    record->resolved = true;
    if (record->timeoutWorkItem) record->timeoutWorkItem->cancel();
    record->timeoutWorkItem.reset();
    record->timeoutDue.reset();
    std::erase_if(closes.closeConfirmationInfos, [&](const auto& r) { return r == record; });
    CloseTrace::window(QStringLiteral("finalized"), wid);
    // The record's panel is gone or another session has begun, so the current batch must not be
    // touched for it. Since this record may have been the last one open, the failures gathered so
    // far are reported now.
    if (record->sessionGeneration != host.sessionGeneration() || !host.hasPanel()) {
        reportCloseFailures();
        return;
    }
    std::erase(closes.pendingCloseWindowIDs, wid);
    rescue.forgetMinimizedCloseRescue(wid);
    host.closeBatch().forgetPrunedCard(wid);
    host.closeBatch().completeQueuedClose(wid);
}

void WindowCloser::landFailedOptimisticClose(const std::shared_ptr<CloseConfirmation>& record)
{
    if (record->resolved) return;
    const uint32_t wid = record->windowID;
    // The window is dead and only the effect is outstanding. Cancelling the effect and marking it
    // as finished fulfils both conditions of finalizeCloseConfirmation, so the card leaves by the
    // same path as after a normal close.
    if (record->windowDied) {
        appLog(QStringLiteral("[AppWindowSwitcher] 超时收口时窗口已确认死亡，补特效信号正常摘卡 wid=%1").arg(wid));
        if (record->timeoutWorkItem) record->timeoutWorkItem->cancel();
        record->timeoutWorkItem.reset();
        record->timeoutDue.reset();
        SwitcherCloseEffect::cancel(record->effectToken);
        record->effectToken.reset();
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
    std::erase_if(closes.closeConfirmationInfos, [&](const auto& r) { return r == record; });

    // True when the panel that showed the card is gone or belongs to another session. The card
    // cannot be put back there, so the failure is counted for the message instead.
    const bool counted = record->sessionGeneration != host.sessionGeneration() || !host.hasPanel();
    CloseTrace::window(QStringLiteral("failed"), wid, [&] { return ValueDict{{QStringLiteral("counted"), Value(counted)}}; });
    if (counted) {
        // The record has already been erased and the count must rise before the report, because
        // this may be the last open confirmation and the report then reads the total.
        ++closes.closeConfirmationFailureCount;
        reportCloseFailures();
        return;
    }
    // The session is still the same, so the window stops counting as closing before the batch
    // drops the failed close.
    std::erase(closes.pendingCloseWindowIDs, wid);
    rescue.forgetMinimizedCloseRescue(wid);
    host.closeBatch().dropFailedClose(wid);
}

void WindowCloser::reportCloseFailures()
{
    // Waits for the last open confirmation, so that several failures make one message. If three
    // closes outlive their panel and two of them fail, the calls made while records remain return
    // here, and the last one shows a count of 2.
    if (!closes.closeConfirmationInfos.empty()) return;
    // The count is taken and reset in one step, before the panel is tested. While a panel is open
    // the number is therefore discarded and does not carry over into a later message.
    const int count = std::exchange(closes.closeConfirmationFailureCount, 0);
    if (count < 1 || host.hasPanel()) return;
    CloseTrace::shared().trace(QStringLiteral("failureHUD"), [count] { return ValueDict{{QStringLiteral("count"), Value(count)}}; });
    host.showCloseFailuresHUD(count);
}

} // namespace velmor
