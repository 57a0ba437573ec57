// The release with a split popup open: the highlighted card's window goes into the chosen layout or
// ring size through the split frame write (animated), the session closes and the window is focused.
// The release confirms a popup's choice once.
// A card without an Accessibility element has it resolved in the background first; a card that is
// gone, a missing screen or a failed write closes the session without moving or focusing anything.

#include "switcher/SplitController.h"

#include "actions/WindowFrames.h"
#include "inventory/SkyLight.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/Events.h"
#include "platform/screens/Screens.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "split/RadialSplitGeometry.h"
#include "split/RadialSplitSelection.h"
#include "split/SplitLayoutSelection.h"
#include "split/SplitTrace.h"
#include "switcher/SplitHost.h"

#include <functional>

namespace velmor {

using platform::ScreenPoint;
using platform::ScreenRect;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

namespace {

// " fromX=… fromY=… fromW=… fromH=…" of a frame in screen coordinates, truncated.
QString fromFrameText(const ScreenRect& f)
{
    return QStringLiteral(" fromX=%1 fromY=%2 fromW=%3 fromH=%4").arg(int(f.x)).arg(int(f.y)).arg(int(f.width)).arg(int(f.height));
}

// The leading space lets callers append the text straight to a finished log line; fractions are
// cut, so a width of 959.5 is logged as 959.
QString targetFrameText(const ScreenRect& f)
{
    return QStringLiteral(" x=%1 y=%2 w=%3 h=%4").arg(int(f.x)).arg(int(f.y)).arg(int(f.width)).arg(int(f.height));
}

// Reads the window's frame in server coordinates and converts it to screen coordinates, the space
// the target frames are computed in. A failed read gives none, which costs the callers only their
// "before the move" log line.
std::optional<ScreenRect> currentScreenFrame(const ax::Element& element)
{
    const std::optional<platform::ServerRect> read = axWindowFrame(element);
    return read ? std::optional(screens::toScreen(*read)) : std::nullopt;
}

// The field name tells the two popups apart in the trace: "layout" carries a layout kind, "size" a
// ring size.
void traceSplitConfirmed(const QString& field, const QString& raw)
{
    SplitTrace::shared().trace(QStringLiteral("confirmed"), [&] { return ValueDict{{field, Value(raw)}}; });
}

// Called for failed writes too, with ok false. The frame is the requested target in screen
// coordinates, not a frame read back from the window.
void traceSplitApplied(uint32_t wid, const ScreenRect& frame, bool animated, bool ok)
{
    SplitTrace::shared().trace(QStringLiteral("applied"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(int64_t(wid))},
                         {QStringLiteral("frame"), Value(ValueArray{Value(frame.x), Value(frame.y), Value(frame.width),
                                                                    Value(frame.height)})},
                         {QStringLiteral("animated"), Value(animated)},
                         {QStringLiteral("ok"), Value(ok)}};
    });
}

// The running app of the highlighted card while the panel is up; none closes the session instead.
std::optional<workspace::RunningApplication> highlightedCardApp(const SplitHost& host)
{
    // A result implies that highlightedCard() was not null, and both confirm methods rely on this
    // when they dereference it right after the check. None covers three cases: no panel, no
    // highlighted card, or a pid without a running app.
    const AXWindowInfo* card = host.hasPanel() ? host.highlightedCard() : nullptr;
    if (!card) return std::nullopt;
    return workspace::runningApplication(card->owner.pid);
}

// Both background resolutions: the element found on the pid's inventory queue, then on main, while
// the part is there and the session still shows the card, `apply` with it; without one the failure
// line and the close. The host outlives the part.
void resolveSplitElement(const std::weak_ptr<SplitController*>& weak, SplitHost& host, uint32_t wid,
                         const workspace::RunningApplication& app, const QString& failureLine,
                         std::function<void(SplitController& part, const ax::Element& element)> apply)
{
    // The result is returned directly, so the calling thread waits for it. Both callers are
    // already on a global queue, which keeps the main thread free meanwhile.
    const std::optional<ax::Element> element = SkyLight::resolveElementOnInventoryQueue(app.processIdentifier(), wid);
    dispatch::main().async([weak, &host, wid, element, failureLine, apply = std::move(apply)] {
        const std::shared_ptr<SplitController*> strong = weak.lock();
        SplitController* part = strong ? *strong : nullptr;
        // The part is tested first: the host outlives it, so a living part proves the host
        // reference still valid. The panel or the card may have gone while the element was being
        // resolved; then the choice is dropped without a close, a log line or a frame write.
        if (!part || !host.hasPanel() || !host.card(wid)) return;
        if (!element) {
            // The caller leaves %1 open in its message, and the window id is filled in here.
            appLog(failureLine.arg(wid));
            host.closeSwitcher({});
            return;
        }
        // Stored before the frame is applied, because focusAfterSplit later copies the card from
        // the host and hands that copy on to be focused.
        host.setCardElement(wid, *element);
        apply(*part, *element);
    });
}

} // namespace

// True means a popup has taken the release and the caller has nothing more to confirm; false
// leaves the release to the highlighted card. The ring is tested first, so it wins if both popups
// are present.
bool SplitController::confirmOnRelease()
{
    if (radialPopupPanel) {
        if (splitLayoutConfirmed) return true;
        // With no size chosen the release still counts as taken, so the card is not confirmed in
        // its place. The flag stays false, and a later release with a size chosen can still
        // confirm.
        if (!radialSelection || !radialSelection->size()) {
            appLog(QStringLiteral("[AppWindowSwitcher] 松键确认圆环分屏：无选中尺寸，本次不分屏"));
            return true;
        }
        // Raised before the confirmation starts, since resolving an element may end long after
        // this returns. A second release in between hits the check above and does not write the
        // frame twice. The layout popup below shares the same flag.
        splitLayoutConfirmed = true;
        appLog(QStringLiteral("[AppWindowSwitcher] 松键确认分屏 size=") + rawValue(*radialSelection->size()));
        confirmRadialSplitOnRelease(*radialSelection->size());
        return true;
    }
    // Both the window and its selection are required; a popup window without a selection falls
    // through to false, as if no popup were open.
    if (splitLayoutWindow && splitLayoutSelection) {
        if (splitLayoutConfirmed) return true;
        splitLayoutConfirmed = true;
        appLog(QStringLiteral("[AppWindowSwitcher] 松键确认分屏 kind=") + rawValue(splitLayoutSelection->kind()));
        confirmSplitOnRelease(splitLayoutSelection->kind());
        return true;
    }
    return false;
}

// Confirms a layout on the main thread in one of two ways: a card that has its element is applied
// at once, while one without it goes through resolveSplitElement and reaches the same
// applySplitLayout later.
void SplitController::confirmSplitOnRelease(SplitLayoutKind kind)
{
    if (!dispatch::isMainThread()) {
        auto weak = weakSelf();
        dispatch::main().async([weak, kind] {
            if (SplitController* s = alive(weak)) s->confirmSplitOnRelease(kind);
        });
        return;
    }
    traceEntry(QStringLiteral("confirmSplitOnRelease"), [&] { return ValueDict{{QStringLiteral("kind"), Value(rawValue(kind))}}; });
    traceSplitConfirmed(QStringLiteral("layout"), rawValue(kind));
    const std::optional<workspace::RunningApplication> app = highlightedCardApp(host);
    if (!app) {
        host.closeSwitcher({});
        return;
    }
    // Cannot be null here, because highlightedCardApp returned an app only after finding this
    // card, and nothing in between leaves the main thread.
    const AXWindowInfo& card = *host.highlightedCard();
    if (card.window) {
        // The element is passed by reference out of the session's card. Closing the session clears
        // its cards, so applySplitLayout must be done with the element before it closes.
        applySplitLayout(kind, card.windowID, *card.window, *app);
        return;
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 松键分屏命中无 AX 元素卡片，后台按需解析 windowID=%1 kind=%2")
               .arg(card.windowID)
               .arg(rawValue(kind)));
    // Only copies of the id, the app and the kind go to the background, since the card reference
    // may be stale by the time the block runs. The host is captured by reference and used again
    // only after the part is found alive.
    dispatch::global(dispatch::QoS::userInitiated).async([weak = weakSelf(), &host = host, kind, wid = card.windowID, app = *app] {
        resolveSplitElement(weak, host, wid, app,
                            QStringLiteral("[AppWindowSwitcher] 松键分屏按需解析 AX 元素失败，仅收起面板 windowID=%1"),
                            [kind, wid, app](SplitController& part, const ax::Element& element) {
                                part.applySplitLayout(kind, wid, element, app);
                            });
    });
}

// Works like confirmSplitOnRelease, but also settles where the window goes: the point and the
// ring's scales are fixed here and passed along with the size.
void SplitController::confirmRadialSplitOnRelease(RadialSplitSize size)
{
    if (!dispatch::isMainThread()) {
        auto weak = weakSelf();
        dispatch::main().async([weak, size] {
            if (SplitController* s = alive(weak)) s->confirmRadialSplitOnRelease(size);
        });
        return;
    }
    traceEntry(QStringLiteral("confirmRadialSplitOnRelease"), [&] { return ValueDict{{QStringLiteral("size"), Value(rawValue(size))}}; });
    traceSplitConfirmed(QStringLiteral("size"), rawValue(size));
    // Resting in the ring's middle centres the window on the ring; anywhere else on the pointer.
    const ScreenPoint mouse = events::mouseLocation();
    // Without a stored ring centre the pointer is used as it is.
    const ScreenPoint point = radialCenter && RadialSplitGeometry::isInCenterArea(mouse, *radialCenter) ? *radialCenter : mouse;
    // The scales and the point are copied now because resolving the element takes time; a pointer
    // moved or a ring changed meanwhile must not alter the confirmed placement.
    const double scaleWidth = radialScaleWidth, scaleHeight = radialScaleHeight;
    const std::optional<workspace::RunningApplication> app = highlightedCardApp(host);
    if (!app) {
        host.closeSwitcher({});
        return;
    }
    const AXWindowInfo& card = *host.highlightedCard();
    if (card.window) {
        applyRadialSplit(size, card.windowID, *card.window, *app, point, scaleWidth, scaleHeight);
        return;
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 松键圆环分屏命中无 AX 元素卡片，后台按需解析 windowID=%1 size=%2")
               .arg(card.windowID)
               .arg(rawValue(size)));
    dispatch::global(dispatch::QoS::userInitiated)
        .async([weak = weakSelf(), &host = host, size, wid = card.windowID, app = *app, point, scaleWidth, scaleHeight] {
            resolveSplitElement(weak, host, wid, app,
                                QStringLiteral("[AppWindowSwitcher] 松键圆环分屏按需解析 AX 元素失败，仅收起面板 windowID=%1"),
                                [size, wid, app, point, scaleWidth, scaleHeight](SplitController& part,
                                                                                 const ax::Element& element) {
                                    part.applyRadialSplit(size, wid, element, app, point, scaleWidth, scaleHeight);
                                });
        });
}

void SplitController::applySplitLayout(SplitLayoutKind kind, uint32_t wid, const ax::Element& element,
                                         const workspace::RunningApplication& app)
{
    // Must be read before the write below, which moves the window; the value serves the log alone.
    const std::optional<ScreenRect> current = currentScreenFrame(element);
    // The target screen follows from the window itself, whereas the ring version picks it from the
    // chosen point.
    const std::optional<screens::Screen> screen = splitTargetScreen(element);
    if (!screen) {
        appLog(QStringLiteral("[AppWindowSwitcher] 松键分屏取不到目标屏幕 visibleFrame wid=%1").arg(wid));
        host.closeSwitcher({});
        return;
    }
    const ScreenRect target = splitFrame(kind, screen->visibleFrame);
    if (current)
        appLog(QStringLiteral("[AppWindowSwitcher] 松键分屏移动前 wid=%1 kind=%2").arg(wid).arg(rawValue(kind)) +
               fromFrameText(*current));
    // The target was computed in screen coordinates, but the write takes server coordinates, hence
    // the conversion.
    const bool ok = host.applySplitFrame(element, wid, app.processIdentifier(), screens::toServer(target));
    traceSplitApplied(wid, target, host.isSplitFrameAnimating(wid), ok);
    // A refused write closes the session with an empty completion, so neither the window nor its
    // app is brought forward.
    if (!ok) {
        host.closeSwitcher({});
        return;
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 松键分屏写入成功 wid=%1 kind=%2").arg(wid).arg(rawValue(kind)) +
           targetFrameText(target));
    focusAfterSplit(wid, app);
}

void SplitController::applyRadialSplit(RadialSplitSize size, uint32_t wid, const ax::Element& element,
                                         const workspace::RunningApplication& app, ScreenPoint point, double scaleWidth,
                                         double scaleHeight)
{
    // Three tries in order: the screen for the chosen point, the screen remembered as pending
    // target, then the main screen. The split is given up only when all three are missing.
    std::optional<screens::Screen> screen = splitScreen(point);
    if (!screen) screen = pendingSplitTargetScreen;
    if (!screen) screen = screens::mainScreen();
    if (!screen) {
        appLog(QStringLiteral("[AppWindowSwitcher] 松键圆环分屏取不到目标屏幕 visibleFrame wid=%1").arg(wid));
        host.closeSwitcher({});
        return;
    }
    const ScreenRect target = radialSplitFrame(size, point, screen->visibleFrame, scaleWidth, scaleHeight);
    // The scales are rounded to two decimals for the log, so 1.256 shows as 1.26, while the target
    // above was computed from the full values.
    if (const std::optional<ScreenRect> current = currentScreenFrame(element))
        appLog(QStringLiteral("[AppWindowSwitcher] 松键圆环分屏移动前 wid=%1 size=%2 scaleW=%3 scaleH=%4")
                   .arg(wid)
                   .arg(rawValue(size))
                   .arg(QString::asprintf("%.2f", scaleWidth), QString::asprintf("%.2f", scaleHeight)) +
               fromFrameText(*current));
    const bool ok = host.applySplitFrame(element, wid, app.processIdentifier(), screens::toServer(target));
    traceSplitApplied(wid, target, host.isSplitFrameAnimating(wid), ok);
    if (!ok) {
        host.closeSwitcher({});
        return;
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 松键圆环分屏写入成功 wid=%1 size=%2").arg(wid).arg(rawValue(size)) +
           targetFrameText(target));
    focusAfterSplit(wid, app);
}

// Last step of both successful splits. It gathers what focusing needs while the session still
// exists, closes the session, and focuses from the completion.
void SplitController::focusAfterSplit(uint32_t wid, const workspace::RunningApplication& app)
{
    std::optional<AXWindowInfo> card;
    // Copied, not pointed to, because the close clears the session's cards before it runs the
    // completion. The minimized check below must also come before the close, which forgets the
    // manually minimized windows.
    if (const AXWindowInfo* listed = host.card(wid)) card = *listed;
    // A window this session minimized is focused as a minimized one, whatever its card still says.
    if (card && host.isManuallyMinimized(wid)) card->isMinimized = true;
    // Passing a completion makes the panel leave the screen at once instead of fading, so it does
    // not cover the window being focused.
    host.closeSwitcher([weak = weakSelf(), card, app] {
        SplitController* s = alive(weak);
        if (!s) return;
        // If the card had already left the session, no window is known to focus, and activating
        // the app is the fallback.
        if (card) s->host.focusWindow(*card, app);
        else app.activate();
    });
}

} // namespace velmor
