// Bringing a window forward, and the Space test of a card. Four roads: an app hidden with ⌘H is
// reopened instead; a card with an element goes to the window inventory's focus sequence (raised
// through Accessibility alone when the sequence cannot start); a card without one has its element
// resolved first.

#include "switcher/FocusAndLaunch.h"

#include "actions/ActionTrace.h"
#include "inventory/AppWindowMonitor.h"
#include "inventory/SkyLight.h"
#include "platform/ax/Accessibility.h"
#include "platform/ax/Constants.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

using FrozenReason = SwitcherThumbnailCache::FrozenReason;

// The optional stays empty when no app is in front. The frontmost check relies on that, because it
// compares two of these readings and an empty one must never equal a real process.
std::optional<int32_t> frontmostPid()
{
    const std::optional<workspace::RunningApplication> front = workspace::frontmostApplication();
    return front ? std::optional<int32_t>(front->processIdentifier()) : std::nullopt;
}

// No front app is traced as a null value, so it cannot be mistaken for a process number.
Value pidValue(std::optional<int32_t> pid) { return pid ? Value(*pid) : Value(); }

// One focus can leave two of these entries: a card without an element is traced as "noElement",
// and once its element is found the second pass through focusWindow traces the road it finally
// took.
void traceFocusRoad(const QString& road, const AXWindowInfo& card, int32_t pid, bool crossSpace)
{
    ActionTrace::shared().trace(QStringLiteral("focus"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(int64_t(card.windowID))},
                         {QStringLiteral("pid"), Value(pid)},
                         {QStringLiteral("road"), Value(road)},
                         {QStringLiteral("crossSpace"), Value(crossSpace)}};
    });
}

// "AXMinimized" that cannot be read, or is not a Boolean, counts as not minimized.
bool elementIsMinimized(const ax::Element& element)
{
    const ax::AttributeResult minimized = ax::copyAttribute(element, ax::kAXMinimizedAttribute);
    return minimized.ok() && minimized.value.asBool().value_or(false);
}

} // namespace

FocusAndLaunch::FocusAndLaunch(Host& host)
    : host(host)
{
}

FocusAndLaunch::~FocusAndLaunch() = default;

// True when none of the window's Spaces is a current one. For a card that is not minimized the
// desktop index alone decides: having one means another Space. For a minimized card with Spaces 3
// and 7, a current list holding 7 gives false, while a list holding only 5 gives true.
bool FocusAndLaunch::isCardOnOtherSpace(const AXWindowInfo& card)
{
    if (!card.isMinimized) return card.desktopIndex.has_value();
    // A minimized window keeps no desktop index; its Spaces tell.
    const std::vector<uint64_t> spaces = SkyLight::spacesForWindow(card.windowID);
    // Without this test, none_of over an empty list would give true, and a minimized window whose
    // Spaces are unknown would be treated as being on another Space.
    if (spaces.empty()) return false;
    const std::vector<uint64_t> current = SkyLight::currentSpaceIDs();
    return std::none_of(spaces.begin(), spaces.end(), [&](uint64_t space) {
        return std::find(current.begin(), current.end(), space) != current.end();
    });
}

// All three conditions matter. A minimized card keeps to the normal roads even in a hidden app,
// and the bundle identifier must be present because focusWindow dereferences it for the reopen.
// The launch poll asks the same question before it focuses, so both places must go on sharing this
// one test.
bool FocusAndLaunch::takesHiddenAppRoad(const AXWindowInfo& card, const workspace::RunningApplication& app)
{
    return !card.isMinimized && app.isHidden() && app.bundleIdentifier().has_value();
}

// Picks one road and leaves by it. The order of the tests is part of the result: the hidden app
// comes first, so it is reopened even when the card has no element, and the missing element comes
// second, so everything below may dereference card.window.
void FocusAndLaunch::focusWindow(const AXWindowInfo& card, const workspace::RunningApplication& app)
{
    const int32_t pid = app.processIdentifier();
    traceEntry(QStringLiteral("focusWindow"), [&] {
        return ValueDict{{QStringLiteral("pid"), Value(pid)}, {QStringLiteral("wid"), Value(int64_t(card.windowID))}};
    });
    appLog(QStringLiteral("[AppWindowSwitcher] focusWindow title='%1' windowID=%2 minimized=%3 hasAX=%4")
               .arg(card.title, QString::number(card.windowID), logBool(card.isMinimized),
                    logBool(card.window.has_value())));
    // Worked out once, before any road is taken, because the traces, the focus sequence and the
    // decision to skip the later check must all use the same answer.
    const bool crossSpace = isCardOnOtherSpace(card);
    appLog(QStringLiteral("[AppWindowSwitcher] 隐式聚焦 wid=%1 minimized=%2 crossSpace=%3")
               .arg(card.windowID)
               .arg(logBool(card.isMinimized), logBool(crossSpace)));

    if (takesHiddenAppRoad(card, app)) {
        traceFocusRoad(QStringLiteral("cmdH"), card, pid, crossSpace);
        // Hiding concerns the whole app, so the thumbnails are unfrozen by process here, whereas
        // the minimized case below unfreezes a single window.
        SwitcherThumbnailCache::unfreezeApp(SwitcherThumbnailCache::bits(FrozenReason::hidden), pid);
        SkyLight::markUnhidden(pid);
        appLog(QStringLiteral("[AppWindowSwitcher] cmd-H 隐藏非最小化（crossSpace=%1），按键当下立即 reopen pid=%2 wid=%3")
                   .arg(logBool(crossSpace))
                   .arg(pid)
                   .arg(card.windowID));
        // The reopen brings the app back; its launch poll focuses the app's first live window.
        reopenApplication(app, *app.bundleIdentifier(), std::nullopt);
        return;
    }

    if (!card.window) {
        traceFocusRoad(QStringLiteral("noElement"), card, pid, crossSpace);
        appLog(QStringLiteral("[AppWindowSwitcher] 聚焦命中无 AX 元素卡片，后台按需解析 windowID=%1").arg(card.windowID));
        Weak weak = self;
        // The lookup leaves the main thread. The card and app are copied into the task, since the
        // caller's references may be gone by the time it runs.
        dispatch::global(dispatch::QoS::userInitiated).async([weak, app, card] {
            resolveFocusElement(weak, app, card);
        });
        return;
    }

    if (card.isMinimized)
        SwitcherThumbnailCache::unfreezeWindow(SwitcherThumbnailCache::bits(FrozenReason::minimized), card.windowID);
    // The cross-Space flag is always given: the card knows better than a fresh Space read.
    const bool started = SkyLight::focus(card.windowID, pid, card.window, card.isMinimized, crossSpace);
    if (!started) {
        traceFocusRoad(QStringLiteral("axFallback"), card, pid, crossSpace);
        appLog(QStringLiteral("[AppWindowSwitcher] 聚焦序列未能发起，降级 AX 路径 windowID=%1").arg(card.windowID));
        // The window is taken out of the Dock before the app is activated and the window raised.
        // The dereference holds because cards without an element have already returned.
        if (card.isMinimized) ax::setAttribute(*card.window, ax::kAXMinimizedAttribute, Value(false));
        app.activate();
        focusAXWindow(*card.window, pid);
        return;
    }
    traceFocusRoad(QStringLiteral("element"), card, pid, crossSpace);
    // Across Spaces the focus sequence switches the Space and raises the window by itself.
    if (crossSpace) return;
    // This reading is the baseline for the delayed check, which can only tell whether the front
    // app changed by comparing against it.
    const std::optional<int32_t> frontBefore = frontmostPid();
    Weak weak = self;
    dispatch::main().asyncAfter(kFrontmostCheckDelay, [weak, app, wid = card.windowID, frontBefore] {
        verifyFrontmostAfterFocus(weak, app, wid, frontBefore);
    });
}

// Runs on a background queue and so touches no member there; the weak handle is only opened after
// the hop to the main queue. On success the card goes through focusWindow a second time with its
// element filled in, which rules out the "noElement" road and keeps the two methods from calling
// each other endlessly.
void FocusAndLaunch::resolveFocusElement(const Weak& weak,
                                         const workspace::RunningApplication& app, const AXWindowInfo& card)
{
    const std::optional<ax::Element> element =
        SkyLight::resolveElementOnInventoryQueue(app.processIdentifier(), card.windowID);
    dispatch::main().async([weak, app, card, element] {
        FocusAndLaunch* s = alive(weak);
        if (!s) return;
        // With no element there is no single window to raise, so the app as a whole is brought
        // forward and the attempt ends.
        if (!element) {
            appLog(QStringLiteral("[AppWindowSwitcher] 聚焦按需解析 AX 元素失败，回退激活 App windowID=%1").arg(card.windowID));
            app.activate();
            return;
        }
        AXWindowInfo resolved = card;
        resolved.window = element;
        s->focusWindow(resolved, app);
    });
}

void FocusAndLaunch::verifyFrontmostAfterFocus(const Weak& weak,
                                               const workspace::RunningApplication& app, uint32_t wid,
                                               std::optional<int32_t> frontBefore)
{
    const std::optional<int32_t> frontNow = frontmostPid();
    // Only a focus that left no trace is helped: the target in front, or any change of the front
    // app, means something happened.
    const bool acted = frontNow == frontBefore && frontNow != app.processIdentifier();
    ActionTrace::shared().trace(QStringLiteral("frontmostCheck"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(int64_t(wid))},
                         {QStringLiteral("before"), pidValue(frontBefore)},
                         {QStringLiteral("now"), pidValue(frontNow)},
                         {QStringLiteral("acted"), Value(acted)}};
    });
    if (!acted) return;
    appLog(QStringLiteral("[AppWindowSwitcher] 同 Space 聚焦后 frontmost 未落地 wid=%1，补 activate").arg(wid));
    if (alive(weak)) app.activate();
}

// Works on both levels: the window is made main, focused and raised, then the application is told
// which window is its main one and that it is frontmost. A refused step does not stop the
// following ones, and only the result of the raise reaches the log.
void FocusAndLaunch::focusAXWindow(const ax::Element& window, int32_t pid)
{
    const ax::Element application = ax::createApplication(pid);
    ax::setAttribute(window, ax::kAXMainAttribute, Value(true));
    ax::setAttribute(window, ax::kAXFocusedAttribute, Value(true));
    const ax::Status raise = ax::performAction(window, ax::kAXRaiseAction);
    ax::setAttribute(application, ax::kAXMainWindowAttribute, Value(window));
    ax::setAttribute(application, ax::kAXFrontmostAttribute, Value(true));
    appLog(QStringLiteral("[AppWindowSwitcher] focusAXWindow raise=%1 pid=%2")
               .arg(raise == ax::kAXErrorSuccess ? QStringLiteral("ok") : QStringLiteral("fail(%1)").arg(raise))
               .arg(pid));
}

// Searches in two passes, so a standard window wins wherever it stands in the list. With a dialog
// first and a standard window second, the second is returned; the dialog is returned only when no
// standard window qualifies.
std::optional<ax::Element> FocusAndLaunch::focusFallbackAXWindow(const workspace::RunningApplication& app)
{
    const std::optional<std::vector<ax::Element>> elements = AppWindowMonitor::shared().windowElements(app);
    if (!elements || elements->empty()) return std::nullopt;
    // An attribute that cannot be read counts as a mismatch, so an element that does not answer is
    // passed over.
    auto roleIs = [](const ax::Element& e, const QString& attribute, const QString& value) {
        const ax::AttributeResult r = ax::copyAttribute(e, attribute);
        return r.ok() && r.value.asString() == value;
    };
    for (const ax::Element& e : *elements) {
        if (roleIs(e, ax::kAXRoleAttribute, ax::kAXWindowRole) &&
            roleIs(e, ax::kAXSubroleAttribute, ax::kAXStandardWindowSubrole) && !elementIsMinimized(e))
            return e;
    }
    for (const ax::Element& e : *elements) {
        if (roleIs(e, ax::kAXRoleAttribute, ax::kAXWindowRole) && !elementIsMinimized(e)) {
            appLog(QStringLiteral("[AppWindowSwitcher] 使用 AXWindow 兜底聚焦窗口"));
            return e;
        }
    }
    // Reached when every window is minimized or no element has the window role. The caller gets
    // nothing, and no window is restored from the Dock here.
    return std::nullopt;
}

} // namespace velmor
