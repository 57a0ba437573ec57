// The split popups a session may show over its panel: the split key opens the classic popup beside
// the panel or the ring at the pointer and steps their highlight, a quick key picks a layout
// directly, the cancel key or the session's end closes them. While one is open it owns the keys.

#include "switcher/SplitController.h"

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/Events.h"
#include "platform/screens/Screens.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "split/RadialSplitGeometry.h"
#include "split/RadialSplitSelection.h"
#include "split/SplitLayoutPopupPlacement.h"
#include "split/SplitLayoutSelection.h"
#include "split/SplitPanels.h"
#include "split/SplitPopupTiming.h"
#include "split/SplitTrace.h"
#include "split/SwitcherRadialSplitPopup.h"
#include "split/SwitcherSplitLayoutPopup.h"
#include "switcher-views/SwitcherTheme.h"
#include "switcher/SplitHost.h"
#include "ui-kit/TintAwareVisualEffectView.h"
#include "ui-kit/ViewAppearance.h"

#include <algorithm>

namespace velmor {

using platform::ScreenPoint;
using platform::ScreenRect;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

namespace {

// The element after (or, in reverse, before) `current` in `cycle`, wrapping around.
template <class T, size_t N>
T stepped(const std::array<T, N>& cycle, T current, bool reverse)
{
    // A value that is not in the cycle gives the index N; the step below then lands on index 1
    // going forward, or on the last entry in reverse.
    const auto at = size_t(std::find(cycle.begin(), cycle.end(), current) - cycle.begin());
    // Going back adds N - 1 instead of subtracting 1, which keeps the unsigned index from wrapping
    // below zero: with N = 4, index 0 goes to (0 + 3) % 4 = 3.
    return cycle[(at + (reverse ? N - 1 : 1)) % N];
}

// The classic popup's content: the popup's view over the theme's material, both clipped to the
// popup's continuous corners, in the colour scheme of the switcher panel.
std::shared_ptr<QWidget> makeClassicPopupContent(screens::Panel& panel, const ScreenRect& frame, screens::Appearance scheme,
                                                 std::shared_ptr<SplitLayoutSelection> selection)
{
    auto container = std::make_shared<TintAwareVisualEffectView>();
    container->cornerRadius = SwitcherSplitLayoutPopup::kCornerRadius;
    container->material = SwitcherTheme::forScheme(scheme).material;
    container->blendingMode = screens::VisualEffectBlendingMode::behindWindow;
    container->state = screens::VisualEffectState::active;
    container->isEmphasized = false;
    // The attribute covers child widgets too, so the popup's view gets no mouse events either;
    // this popup is worked by keys alone.
    container->setAttribute(Qt::WA_TransparentForMouseEvents);
    setForcedAppearance(*container, scheme);
    container->setGeometry(0, 0, int(frame.width), int(frame.height));
    new SwitcherSplitLayoutPopup(SwitcherSettings::glassPanelEnabled(), SwitcherSettings::glassHighTransparency(), scheme,
                                 QSizeF(frame.width, frame.height), std::move(selection),
                                 {SplitPopupTiming::kMoveDuration, SplitPopupTiming::kMoveCurve}, container.get());
    // The panel is given a bare pointer, so the caller has to hold the returned shared pointer for
    // as long as the panel uses the view. The controller keeps it in splitLayoutHostingView.
    panel.setContentView(container.get());
    return container;
}

// The ring and the controller share one selection object, so a size or axis set by key, hover or
// click is written once and there is no copy to keep in step. As with the classic content, the
// caller must keep the returned view.
std::shared_ptr<QWidget> makeRingContent(screens::Panel& panel, std::shared_ptr<RadialSplitSelection> selection)
{
    auto ring = std::make_shared<SwitcherRadialSplitPopup>(std::move(selection));
    panel.setContentView(ring.get());
    return ring;
}

Value splitRectValue(const ScreenRect& r) { return Value(ValueArray{Value(r.x), Value(r.y), Value(r.width), Value(r.height)}); }

// The highlighted card's rectangle in screen coordinates; none while it has no size.
std::optional<ScreenRect> selectedThumbCocoaRect(const platform::ServerRect& selected)
{
    // An empty rectangle is reported as none, so the placement never lines the popup up with a
    // card that has not been laid out.
    if (selected.width <= 0 || selected.height <= 0) return std::nullopt;
    return screens::toScreen(selected);
}

void traceSplitSelected(const QString& field, const QString& raw, const char* by)
{
    SplitTrace::shared().trace(QStringLiteral("selected"), [&] {
        return ValueDict{{field, Value(raw)}, {QStringLiteral("by"), Value(by)}};
    });
}

} // namespace

// An open popup takes the key first and only steps its highlight. The check for other spaces and
// the choice of popup style run only when neither popup is open, so a change of the style setting
// takes effect at the next opening.
void SplitController::handleSplitKey(bool reverse)
{
    traceEntry(QStringLiteral("handleSplitKey"), [&] { return ValueDict{{QStringLiteral("reverse"), Value(reverse)}}; });
    host.consumePendingNavigationCapture();
    if (radialPopupPanel) {
        // From no size the ring starts at its first size going forward, at its last going back.
        const std::optional<RadialSplitSize> current = radialSelection ? radialSelection->size() : std::nullopt;
        // The default for no size is itself stepped once, so it has to sit next to the wanted
        // start: the cycle's last entry going forward, its first going back. Reordering
        // allRadialSplitSizes means choosing these two defaults again.
        const RadialSplitSize size = stepped(allRadialSplitSizes(),
                                             current.value_or(reverse ? RadialSplitSize::full : RadialSplitSize::halfHeight),
                                             reverse);
        setRadialSplitSize(size);
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏圆环循环切档 size=%1 reverse=%2").arg(rawValue(size), logBool(reverse)));
        traceSplitSelected(QStringLiteral("size"), rawValue(size), "key");
        return;
    }
    if (splitLayoutWindow && splitLayoutSelection) {
        const SplitLayoutKind kind = stepped(allSplitLayoutKinds(), splitLayoutSelection->kind(), reverse);
        // The selection changes before the preview moves, so the highlight and the frame shown
        // refer to the same layout.
        splitLayoutSelection->setKind(kind);
        moveSplitPreview(kind, true);
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏弹窗循环切档 kind=%1 reverse=%2").arg(rawValue(kind), logBool(reverse)));
        traceSplitSelected(QStringLiteral("layout"), rawValue(kind), "key");
        return;
    }
    if (const AXWindowInfo* highlighted = host.highlightedCard()) {
        const AXWindowInfo& card = *highlighted;
        // The refusal comes before anything is closed or created, so a card on another space
        // leaves the popup state untouched. With no card highlighted the check is skipped and the
        // popup may still open.
        if (host.isWindowOnOtherSpace(card.windowID, card.desktopIndex)) {
            appLog(QStringLiteral("[AppWindowSwitcher] 其他空间卡片禁止分屏，拦截 wid=%1 desktopIndex=%2")
                       .arg(card.windowID)
                       .arg(card.desktopIndex ? QStringLiteral("Optional(%1)").arg(*card.desktopIndex) : QStringLiteral("nil")));
            SplitTrace::shared().trace(QStringLiteral("refused"), [&] {
                return ValueDict{{QStringLiteral("wid"), Value(int64_t(card.windowID))}};
            });
            host.showCrossSpaceBlockedHUD();
            return;
        }
    }
    // This clears what may be left of an earlier popup, such as its preview, monitors or ring
    // centre. It closes at once, because a fading preview would overlap the new one.
    closeSplitLayoutPopup(true);
    if (SwitcherSettings::splitLayoutIsRadial()) openRadialSplitPopup();
    else openSplitLayoutPopup();
    appLog(QStringLiteral("[AppWindowSwitcher] 分屏布局弹窗弹出 kind=") +
           (splitLayoutSelection ? rawValue(splitLayoutSelection->kind()) : QStringLiteral("radial")));
}

void SplitController::openSplitLayoutPopup()
{
    const std::optional<ScreenRect> panelFrame = host.panelFrame();
    // Without a switcher panel there is nothing to place the popup beside, and no selection or
    // window is created.
    if (!panelFrame) return;
    const ScreenRect frame = splitLayoutPopupFrame(*panelFrame);
    SplitLayoutKind initial = SplitLayoutKind::left;
    const AXWindowInfo* highlighted = host.highlightedCard();
    // The highlight starts at the layout the window already occupies, so the first step of the key
    // moves on from there. A window that fits no layout starts at left.
    if (highlighted)
        if (const std::optional<SplitLayoutKind> kind = splitLayoutKind(*highlighted)) initial = *kind;
    splitLayoutSelection = std::make_shared<SplitLayoutSelection>(initial);
    splitLayoutConfirmed = false;
    // Dropping the target screen makes splitTargetScreen read the window's own frame again, where
    // a ring opened earlier had fixed the screen by the pointer.
    pendingSplitTargetScreen.reset();
    if (initial != SplitLayoutKind::left)
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏弹窗默认高亮窗口当前档位 kind=%1 wid=%2")
                   .arg(rawValue(initial))
                   .arg(highlighted->windowID));

    auto panel = std::make_unique<screens::Panel>(QStringLiteral("splitLayoutPopup"), SplitPanels::state(frame, kSplitPopupLevel, true));
    const screens::Appearance scheme = host.panelAppearance();
    splitLayoutHostingView = makeClassicPopupContent(*panel, frame, scheme, splitLayoutSelection);
    // The panel is ordered front while fully clear and faded in afterwards; ordered front at full
    // alpha it would flash before the fade.
    panel->setAlphaValue(0);
    panel->orderFrontRegardless();
    splitLayoutWindow = std::move(panel);

    // The popup owns the keys from here on. A trigger key still held down would otherwise keep
    // moving the highlighted card underneath it.
    host.stopTriggerRepeat();
    appLog(QStringLiteral("[AppWindowSwitcher] 分屏弹窗接管按键，停止按住自动走格"));
    SplitPanels::fade(*splitLayoutWindow, 1, kSplitPopupFadeInDuration);
    SplitTrace::shared().trace(QStringLiteral("opened"), [&] {
        return ValueDict{{QStringLiteral("style"), Value("classic")},
                         {QStringLiteral("layout"), Value(rawValue(initial))},
                         {QStringLiteral("frame"), splitRectValue(frame)}};
    });
    // The second argument selects the ring style, not animation: false asks for a preview that
    // takes this layout's frame and fades in.
    showSplitPreview(initial, false);
}

void SplitController::openRadialSplitPopup()
{
    const ScreenPoint mouse = events::mouseLocation();
    radialCenter = mouse;
    // The wheel's scale lasts for one ring only; each opening starts again at the plain sizes.
    radialScaleWidth = radialScaleHeight = 1.0;
    radialDragOffset.reset();
    radialSelection = std::make_shared<RadialSplitSelection>();
    splitLayoutConfirmed = false;
    pendingSplitTargetScreen.reset();

    std::optional<screens::Screen> screen = splitScreen(mouse);
    if (!screen) screen = screens::mainScreen();
    if (!screen) return;
    // The split is tied to the screen under the pointer, or the main screen if there is none.
    // While this is set, splitTargetScreen does not ask the window where it is.
    pendingSplitTargetScreen = screen;

    // The frame's origin is its lower left corner, so taking half the side off both coordinates
    // puts the pointer in the middle. keptInside then holds the square within the visible frame.
    const double half = RadialSplitGeometry::kPanelSide / 2;
    const ScreenRect frame = RadialSplitGeometry::keptInside({mouse.x - half, mouse.y - half}, screen->visibleFrame);
    auto panel = std::make_unique<screens::Panel>(QStringLiteral("radialSplitPopup"), SplitPanels::state(frame, kSplitPopupLevel, false));
    radialPopupHostingView = makeRingContent(*panel, radialSelection);
    panel->setAlphaValue(0);
    panel->orderFrontRegardless();
    radialPopupPanel = std::move(panel);

    host.stopTriggerRepeat();
    // No size is chosen yet, so the preview panel is created clear. It has to exist before the
    // monitors run, since the preview updates return early without it.
    showSplitPreview(std::nullopt, true);
    // The monitors' handler ignores events while radialPopupPanel is null, so they are installed
    // after the panel has been handed to that member.
    installRadialMouseMonitors();
    SplitPanels::fade(*radialPopupPanel, 1, kSplitPopupFadeInDuration);
    appLog(QStringLiteral("[AppWindowSwitcher] 分屏圆环弹窗弹出 centerX=%1 centerY=%2").arg(int(mouse.x)).arg(int(mouse.y)));
    SplitTrace::shared().trace(QStringLiteral("opened"), [&] {
        return ValueDict{{QStringLiteral("style"), Value("radial")},
                         {QStringLiteral("center"), Value(ValueArray{Value(mouse.x), Value(mouse.y)})},
                         {QStringLiteral("frame"), splitRectValue(frame)}};
    });
}

// Choosing a size by key differs from hovering: it also drops the scroll axis, so the wheel scales
// both sides again, and it places the preview at the ring's centre instead of the pointer. The
// scale reached so far is kept.
void SplitController::setRadialSplitSize(RadialSplitSize size)
{
    if (!radialSelection) radialSelection = std::make_shared<RadialSplitSelection>();
    radialSelection->setSize(size);
    radialSelection->setAxis(std::nullopt);
    moveRadialSplitPreview(size, true);
}

void SplitController::applySplitQuickKey(SplitLayoutKind kind)
{
    traceEntry(QStringLiteral("applySplitQuickKey"), [&] { return ValueDict{{QStringLiteral("kind"), Value(rawValue(kind))}}; });
    if (radialPopupPanel) {
        // Always re-applied, so the preview animates again even for the size already chosen.
        setRadialSplitSize(ringSize(kind));
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏圆环快速键直选 size=%1 fromKind=%2").arg(rawValue(ringSize(kind)), rawValue(kind)));
        traceSplitSelected(QStringLiteral("size"), rawValue(ringSize(kind)), "quickKey");
        return;
    }
    // The classic popup ignores the layout already highlighted, as well as a key that arrives when
    // no popup is open.
    if (!splitLayoutWindow || !splitLayoutSelection || splitLayoutSelection->kind() == kind) return;
    splitLayoutSelection->setKind(kind);
    moveSplitPreview(kind, true);
    appLog(QStringLiteral("[AppWindowSwitcher] 分屏弹窗快速键直选 kind=") + rawValue(kind));
    traceSplitSelected(QStringLiteral("layout"), rawValue(kind), "quickKey");
}

// The key is applied in a later turn of the main queue. The block holds the controller weakly and
// the layout by value, so if the controller is gone by then it does nothing; if the popup has
// closed, applySplitQuickKey ignores the key.
void SplitController::postSplitQuickKey(SplitLayoutKind kind)
{
    auto weak = weakSelf();
    dispatch::main().async([weak, kind] {
        if (SplitController* s = alive(weak)) s->applySplitQuickKey(kind);
    });
}

void SplitController::closeSplitLayoutPopup(bool immediately)
{
    // The monitors go first, so no pointer event can move the preview or the ring while they are
    // being taken down.
    removeRadialMouseMonitors();
    radialCenter.reset();
    closeSplitPreview(immediately);
    // This is read before the moves below empty both members.
    const bool hadPopup = radialPopupPanel || splitLayoutWindow;
    if (radialPopupPanel) {
        // The members are emptied before the fade starts. A fading popup thus no longer counts as
        // open, and the split key can open a new one while the old one is still disappearing.
        std::unique_ptr<screens::Panel> panel = std::move(radialPopupPanel);
        std::shared_ptr<QWidget> view = std::move(radialPopupHostingView);
        radialSelection.reset();
        closeSplitPanel(std::move(panel), std::move(view), immediately, kSplitPopupFadeOutDuration);
    }
    std::unique_ptr<screens::Panel> classic = std::move(splitLayoutWindow);
    std::shared_ptr<QWidget> classicView = std::move(splitLayoutHostingView);
    splitLayoutSelection.reset();
    // With no classic popup this passes a null panel, which closeSplitPanel ignores.
    closeSplitPanel(std::move(classic), std::move(classicView), immediately, kSplitPopupFadeOutDuration);
    // Closing with nothing open is normal, as before each opening in handleSplitKey, and leaves no
    // trace entry.
    if (hadPopup)
        SplitTrace::shared().trace(QStringLiteral("closed"), [&] {
            return ValueDict{{QStringLiteral("immediately"), Value(immediately)}};
        });
}

void SplitController::closeSplitPanel(std::unique_ptr<screens::Panel> panel, std::shared_ptr<QWidget> view,
                                        bool immediately, double fadeDuration)
{
    if (!panel) return;
    // The reference outlives the move below: moving the unique pointer hands on ownership, while
    // the panel stays at the same address.
    screens::Panel& window = *panel;
    // Nothing has to outlast an immediate close, so the panel and the view are released as this
    // returns.
    if (immediately) return SplitPanels::close(window, true, fadeDuration, {});
    // The part keeps the fading panel and its view, so they go with it, never after it.
    auto kept = std::make_shared<std::pair<std::unique_ptr<screens::Panel>, std::shared_ptr<QWidget>>>(std::move(panel),
                                                                                                        std::move(view));
    fadingSplitPanels.push_back(kept);
    // The callback holds only weak references, which leaves fadingSplitPanels as the owner during
    // the fade. If the controller goes first, its list releases the panel and this callback finds
    // nothing to do.
    SplitPanels::close(window, false, fadeDuration, [weak = weakSelf(), held = std::weak_ptr(kept)] {
        SplitController* s = alive(weak);
        const auto k = held.lock();
        if (!s || !k) return;
        k->first->orderOut();
        k->first->close();
        // The list entry is dropped last, and the local k still holds the pair until the callback
        // returns, so the panel is not destroyed in the middle of these calls. Entries are
        // compared by address, so only this panel leaves the list.
        std::erase(s->fadingSplitPanels, std::shared_ptr<void>(k));
    });
}

ScreenRect SplitController::splitLayoutPopupFrame(const ScreenRect& panelFrame) const
{
    // An unset title style counts as scroll, so only an explicit float gives the floating
    // placement.
    const bool floating =
        defaults::string(QStringLiteral("switcher.titleStyle")).value_or(QStringLiteral("scroll")) == u"float";
    std::optional<screens::Screen> screen;
    // The panel's centre decides its screen, with the main screen as fallback. If there is no
    // screen at all, the placement gets no visible frame to work with.
    for (const screens::Screen& candidate : screens::screens())
        if (candidate.frame.contains({panelFrame.midX(), panelFrame.midY()})) {
            screen = candidate;
            break;
        }
    if (!screen) screen = screens::mainScreen();
    return SplitLayoutPopupPlacement::frame(panelFrame, host.thumbHeight(), floating,
                                            SwitcherSettings::splitLayoutPosition(),
                                            screen ? std::optional(screen->visibleFrame) : std::nullopt,
                                            selectedThumbCocoaRect(host.selectedThumbScreenRect()));
}

// The frame is worked out from the panel frame passed in, not from the one the host reports, so a
// caller can pass the frame the panel is moving to. The ring is not affected: its place comes from
// the pointer, not from the panel.
void SplitController::moveSplitPopup(const ScreenRect& panelFrame)
{
    if (!splitLayoutWindow) return;
    // Inside a group of a duration above 0 the popup glides with the panel; elsewhere it jumps.
    splitLayoutWindow->animator().setFrame(splitLayoutPopupFrame(panelFrame), true);
}

} // namespace velmor
