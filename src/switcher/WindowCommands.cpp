// The switcher's Accessibility window commands: minimize and un-minimize on their queue, the
// full-screen write, and the split frame write with its animation, convergence check and single
// correction.

#include "switcher/WindowCommands.h"

#include "actions/EnhancedUserInterfaceRestore.h"
#include "actions/WindowFrames.h"
#include "actions/WindowMinimizeCommands.h"
#include "platform/ax/Accessibility.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "split/SplitFrameAnimator.h"
#include "split/SplitTrace.h"

#include <algorithm>
#include <cmath>

namespace velmor {

using platform::ServerRect;
using platform::Value;
using platform::ValueDict;

namespace {

// Log numbers of a frame: each value truncated to an integer, after its prefix.
QString truncatedFrameText(const QString& prefix, const std::optional<ServerRect>& frame)
{
    // Each value is cut toward zero, so an x of 10.9 is logged as startX=10. A missing frame gives
    // -1 for all four values, which looks the same as a real coordinate of -1.
    const auto part = [&](const char* name, double value) {
        return QStringLiteral(" %1%2=%3").arg(prefix, QLatin1String(name)).arg(frame ? qint64(value) : -1);
    };
    // The zero frame only lets the member reads below compile to something valid; its zeros are
    // not printed, because part writes -1 whenever the frame is missing.
    const ServerRect f = frame.value_or(ServerRect{});
    // Every part starts with a space as its separator, and mid(1) drops the first one.
    return (part("X", f.x) + part("Y", f.y) + part("W", f.width) + part("H", f.height)).mid(1);
}

// max(|Δx|, |Δy|), |Δwidth| and |Δheight| against 1 point: a landed frame must be exact, unlike
// the 2 points below which no animation is started.
bool deviatesFromTarget(const ServerRect& actual, const ServerRect& target)
{
    // The larger of the two offsets counts, not their sum: 1 point off in both x and y still gives
    // 1.0 and passes, while 1.5 in either one deviates. The comparisons are strict, so a
    // difference of exactly 1 point is accepted.
    const double offset = std::max(std::abs(actual.x - target.x), std::abs(actual.y - target.y));
    return offset > 1.0 || std::abs(actual.width - target.width) > 1.0 ||
           std::abs(actual.height - target.height) > 1.0;
}

void traceSplit(const QString& event, uint32_t wid, const QString& field, const Value& value)
{
    // The callback captures its arguments by reference and so is valid only while this call runs.
    SplitTrace::shared().trace(event, [&] {
        return ValueDict{{QStringLiteral("wid"), Value(int64_t(wid))}, {field, value}};
    });
}

} // namespace

WindowCommands::WindowCommands() = default;

// An animation in flight is not cancelled here. Its handlers find no part through alive()
// afterwards: its frame writes answer with a failure, and its landing only restores the app's
// interface.
WindowCommands::~WindowCommands() { *self = nullptr; }

// --- Minimize commands ---

void WindowCommands::minimizeWindowOnQueue(const ax::Element& element, int32_t pid, uint32_t wid)
{
    traceEntry(QStringLiteral("minimizeWindowOnQueue"), [&] {
        return ValueDict{{QStringLiteral("pid"), Value(pid)}, {QStringLiteral("wid"), Value(int64_t(wid))}};
    });
    // No member of this object is used, here or in the two commands below; their order comes from
    // the shared command object alone.
    WindowMinimizeCommands::shared().minimizeOnQueue(element, pid, wid);
}

void WindowCommands::unminimizeWindowOnQueue(const ax::Element& element)
{
    WindowMinimizeCommands::shared().unminimizeOnQueue(element);
}

void WindowCommands::readMinimizedStates(const std::vector<uint32_t>& wids,
                                            std::function<void(std::map<uint32_t, bool>)> completion)
{
    WindowMinimizeCommands::shared().readMinimizedStates(wids, std::move(completion));
}

// --- Full screen ---

std::optional<bool> WindowCommands::writeFullScreenAttribute(const ax::Element& window, uint32_t wid, bool target)
{
    // A readable state is toggled whatever the caller asked: the caller's idea of it may be stale.
    bool value = target;
    // Target stays in force in two cases: the read fails, or the value read is not a Boolean.
    const ax::AttributeResult read = ax::copyAttribute(window, ax::kAXFullScreenAttribute);
    if (read.ok())
        if (const std::optional<bool> current = read.value.asBool()) value = !*current;
    // With target true and a window that reads as full screen already, false is written and
    // returned, so a caller must go by the answer and not by what it asked for.
    const ax::Status status = ax::setAttribute(window, ax::kAXFullScreenAttribute, Value(value));
    if (status != ax::kAXErrorSuccess) {
        appLog(QStringLiteral("[AppWindowSwitcher] AXFullScreen 写入失败 status=%1 wid=%2 target=%3")
                   .arg(status)
                   .arg(wid)
                   .arg(logBool(value)));
    } else {
        appLog(QStringLiteral("[AppWindowSwitcher] AXFullScreen 写入成功 wid=%1 target=%2").arg(wid).arg(logBool(value)));
    }
    // An empty result means the write failed, while a result holding false means the window was
    // told to leave full screen. Callers have to test for presence before they look at the value.
    if (status != ax::kAXErrorSuccess) return std::nullopt;
    return value;
}

// --- Split frame writes ---

bool WindowCommands::applySplitFrame(const ax::Element& element, uint32_t wid, int32_t pid, const ServerRect& target)
{
    traceEntry(QStringLiteral("applySplitFrame"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(int64_t(wid))}, {QStringLiteral("target"), Value(target)}};
    });
    // The animation in flight ends first, its cancel handler restoring its app's interface.
    if (const std::shared_ptr<SplitFrameAnimator> previous = animatorInFlight) {
        // Waiting on the animator's queue makes the cancel complete before the new write touches a
        // window. The landing reaches main with async, not sync, so it cannot block against this
        // wait.
        previous->queue.sync([&] { previous->cancel(); });
        animatorInFlight.reset();
    }
    // This has to follow the cancel: for the same app, the old animation's restore would otherwise
    // undo the switch-off. From here on each path must end in a restore, made either below or by
    // the animator's handlers.
    const std::shared_ptr<EnhancedUserInterfaceRestore> restore = EnhancedUserInterfaceRestore::switchOff(pid);
    const std::optional<ServerRect> start = axWindowFrame(element);

    // An unreadable start frame also takes the immediate path, since an animation needs a place to
    // start from.
    if (start && isFrameVisiblyDifferent(*start, target)) {
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏动画起始 wid=%1 %2 %3")
                   .arg(wid)
                   .arg(truncatedFrameText(QStringLiteral("start"), start),
                        truncatedFrameText(QStringLiteral("target"), target)));
        const std::shared_ptr<SplitFrameAnimator> animator =
            makeSplitFrameAnimator(element, wid, pid, *start, target, restore, false);
        // The interface was already restored by makeSplitFrameAnimator, so nothing is left to
        // undo.
        if (!animator) return false;
        animatorInFlight = animator;
        animator->start();
        return true;
    }

    // The size is written on both sides of the move because the system may limit it to what fits
    // at the old position. A window going from a screen 900 points high to one of 1400 may get
    // only 900 from the first write and its full height from the second.
    const ax::Status r1 = writeWindowSize(element, wid, target.size());
    const ax::Status r2 = writeWindowPosition(element, wid, target.origin());
    const ax::Status r3 = writeWindowSize(element, wid, target.size());
    restore->restore();
    appLog(QStringLiteral("[AppWindowSwitcher] 分屏瞬时写 wid=%1 size1=%2 pos=%3 size2=%4 %5")
               .arg(wid)
               .arg(r1)
               .arg(r2)
               .arg(r3)
               .arg(truncatedFrameText(QStringLiteral("now"), axWindowFrame(element))));
    // The check is scheduled whatever the three statuses are, so a write that failed and returns
    // false below can still be put right by the correction.
    scheduleSplitConvergenceCheck(self, element, wid, pid, target, 0.4, true);
    return r1 == ax::kAXErrorSuccess && r2 == ax::kAXErrorSuccess && r3 == ax::kAXErrorSuccess;
}

std::shared_ptr<SplitFrameAnimator> WindowCommands::makeSplitFrameAnimator(
    const ax::Element& element, uint32_t wid, int32_t pid, const ServerRect& start, const ServerRect& target,
    const std::shared_ptr<EnhancedUserInterfaceRestore>& restore, bool correction)
{
    const std::optional<screens::Screen> screen = screenForAXFrame(target);
    if (!screen) {
        // Without any screen there is no display link to pace the move: the write fails as a whole.
        restore->restore();
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏动画无可用屏幕，放弃写入 wid=%1").arg(wid));
        return nullptr;
    }
    const Weak weak = self;
    // The finish handler needs the animator it belongs to, which exists only once it is built.
    auto built = std::make_shared<std::weak_ptr<SplitFrameAnimator>>();
    auto animator = std::make_shared<SplitFrameAnimator>(
        element, wid, start, target, *screen,
        [weak, element, wid](platform::Size size) {
            // The part is looked up at each step, so once it is gone the window is no longer moved
            // and the step reports a failure.
            return alive(weak) ? writeWindowSize(element, wid, size) : ax::kAXErrorFailure;
        },
        [weak, element, wid](platform::ServerPoint position) {
            return alive(weak) ? writeWindowPosition(element, wid, position) : ax::kAXErrorFailure;
        },
        [weak, built, element, wid, pid, target, restore, correction] {
            // The weak pointer is read when the handler runs, so the animator must not be started
            // before it is stored below; callers start it after this method returns. It is weak
            // because the animator owns this handler, and a strong pointer would make it keep
            // itself alive.
            finishSplitAnimation(weak, *built, element, wid, pid, target, *restore, correction);
        },
        [restore] { restore->restore(); });
    *built = animator;
    return animator;
}

void WindowCommands::finishSplitAnimation(const Weak& weak,
                                             const std::weak_ptr<SplitFrameAnimator>& animator,
                                             const ax::Element& element, uint32_t wid, int32_t pid,
                                             const ServerRect& target, const EnhancedUserInterfaceRestore& restore,
                                             bool correction)
{
    if (!alive(weak)) {
        // The switch-off belongs to the other app and outlasts this part, so it is undone even
        // when nothing else is done.
        restore.restore();
        return;
    }
    // The exact target is written once more after the animated steps, in the same size, position,
    // size order as an immediate write.
    const ax::Status r1 = writeWindowSize(element, wid, target.size());
    const ax::Status r2 = writeWindowPosition(element, wid, target.origin());
    const ax::Status r3 = writeWindowSize(element, wid, target.size());
    restore.restore();
    // The field belongs to main, where a newer animation may have replaced this one already.
    dispatch::main().async([weak, animator] {
        WindowCommands* commands = alive(weak);
        if (!commands) return;
        const std::shared_ptr<SplitFrameAnimator> finishing = animator.lock();
        // If animation A lands and a new write stores B before this block runs, the comparison
        // fails and B stays. If A can no longer be locked, the field cannot be holding it.
        if (finishing && commands->animatorInFlight == finishing) commands->animatorInFlight.reset();
    });
    appLog(QStringLiteral("[AppWindowSwitcher] %1 wid=%2 size1=%3 pos=%4 size2=%5")
               .arg(correction ? QStringLiteral("分屏偏差纠正落地") : QStringLiteral("分屏动画落地"))
               .arg(wid)
               .arg(r1)
               .arg(r2)
               .arg(r3));
    // Passing the negated flag ends the chain: a first animation lands with a correction allowed,
    // the correction lands without one, and its check is the last.
    scheduleSplitConvergenceCheck(weak, element, wid, pid, target, 0.2, !correction);
}

void WindowCommands::scheduleSplitConvergenceCheck(const Weak& weak,
                                                      const ax::Element& element, uint32_t wid, int32_t pid,
                                                      const ServerRect& target, double delay, bool correctionAllowed)
{
    // Everything is captured by value, since the references passed in may be gone when the delay
    // ends.
    dispatch::global(dispatch::QoS::userInitiated).asyncAfter(delay, [weak, element, wid, pid, target, correctionAllowed] {
        checkSplitConvergence(weak, element, wid, pid, target, correctionAllowed);
    });
}

void WindowCommands::checkSplitConvergence(const Weak& weak,
                                              const ax::Element& element, uint32_t wid, int32_t pid,
                                              const ServerRect& target, bool correctionAllowed)
{
    if (!alive(weak)) return;
    const std::optional<ServerRect> actual = axWindowFrame(element);
    // A window whose frame cannot be read, for instance because it has closed, ends the check
    // without a log line, a trace or a correction.
    if (!actual) return;
    const QString actualText = truncatedFrameText(QStringLiteral("actual"), actual);
    if (!deviatesFromTarget(*actual, target)) {
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏收敛复核 wid=%1 result=达标 %2").arg(wid).arg(actualText));
        traceSplit(QStringLiteral("converged"), wid, QStringLiteral("result"), Value(QStringLiteral("ok")));
        return;
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 分屏收敛复核 wid=%1 result=偏差 %2 %3")
               .arg(wid)
               .arg(truncatedFrameText(QStringLiteral("target"), target), actualText));
    traceSplit(QStringLiteral("converged"), wid, QStringLiteral("result"), Value(QStringLiteral("deviation")));
    // An app that keeps a minimum width of 500 against a target of 400 is 100 points off at both
    // checks: the first starts the correction, the second stops here and leaves the window as it
    // is.
    if (!correctionAllowed) {
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏偏差末次复核不再纠正 wid=%1").arg(wid));
        return;
    }
    // The correction reads and sets animatorInFlight, which belongs to main. The part is looked up
    // again there because it may go away in between.
    dispatch::main().async([weak, element, wid, pid, target] {
        if (WindowCommands* commands = alive(weak)) commands->startSplitCorrection(element, wid, pid, target);
    });
}

bool WindowCommands::isSplitFrameAnimating(uint32_t wid) const
{
    // This can stay true briefly after the landing, until the block posted to main clears the
    // field.
    return animatorInFlight && animatorInFlight->windowID == wid;
}

void WindowCommands::startSplitCorrection(const ax::Element& element, uint32_t wid, int32_t pid,
                                             const ServerRect& target)
{
    // The newer animation may have another target, and correcting toward this one would pull the
    // window back. Its own landing schedules its own check.
    if (animatorInFlight) {
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏偏差纠正跳过，新动画在飞 wid=%1").arg(wid));
        traceSplit(QStringLiteral("corrected"), wid, QStringLiteral("skipped"), Value(true));
        return;
    }
    const std::shared_ptr<EnhancedUserInterfaceRestore> restore = EnhancedUserInterfaceRestore::switchOff(pid);
    const std::optional<ServerRect> current = axWindowFrame(element);
    // The check deviates above 1 point but a correction needs a visible difference, so a window
    // 1.5 points off is reported as a deviation and then skipped here. An unreadable frame takes
    // the same way out, and no animator takes over the restore.
    if (!current || !isFrameVisiblyDifferent(*current, target)) {
        restore->restore();
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏偏差纠正跳过，偏差已不可见 wid=%1").arg(wid));
        traceSplit(QStringLiteral("corrected"), wid, QStringLiteral("skipped"), Value(true));
        return;
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 分屏偏差平滑纠正起始 wid=%1 %2")
               .arg(wid)
               .arg(truncatedFrameText(QStringLiteral("start"), current)));
    const std::shared_ptr<SplitFrameAnimator> animator =
        makeSplitFrameAnimator(element, wid, pid, *current, target, restore, true);
    // Without a screen the restore is already done, and no "corrected" event is traced.
    if (!animator) return;
    animatorInFlight = animator;
    animator->start();
    traceSplit(QStringLiteral("corrected"), wid, QStringLiteral("skipped"), Value(false));
}

} // namespace velmor
