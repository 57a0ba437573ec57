// The floating title: with the "float" title style the selected card's title floats in a bubble of
// its own panel, one level above the switcher panel, with an arrow pointing down at the card. It is
// made with the panel, placed over the selected card whenever the selection or the card frames
// change, carried along when the panel resizes, and faded out when the session ends.

#include "switcher/AppWindowSwitcher.h"

#include "platform/defaults/Defaults.h"
#include "platform/screens/AnimationContext.h"
#include "platform/screens/SystemFont.h"
#include "platform/system/System.h"
#include "services/Localization.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/FloatTooltipState.h"
#include "switcher-views/SwitcherFloatTooltipView.h"
#include "switcher-views/SwitcherGridEvent.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher/CloseBatch.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace velmor {

using platform::ScreenRect;
using platform::Value;

namespace {

constexpr uint64_t kAllSpacesAndFullScreen = screens::kCanJoinAllSpaces | screens::kFullScreenAuxiliary; // 257

double floatTitlePoints(SwitcherTitleSize size)
{
    return size == SwitcherTitleSize::small ? 15 : size == SwitcherTitleSize::large ? 22 : 18;
}

QFont floatTitleFont(SwitcherTitleSize size) { return screens::systemFont(floatTitlePoints(size), QFont::Medium); }

// The line of the font, 6 + 6 of vertical padding and 8 for the arrow.
double floatTooltipHeight(const QFont& font)
{
    const QFontMetricsF metrics(font);
    return std::ceil(metrics.ascent() + metrics.descent()) + 12 + 8;
}

// The arrow keeps 17 points from both ends of the bubble; a bubble under 34 points has it at 17.
double arrowCenter(double anchorX, double x, double w) { return std::min(std::max(anchorX - x, 17.0), std::max(w - 17, 17.0)); }

void traceTooltip(bool visible, const ScreenRect& frame)
{
    traceGrid([&] {
        return SwitcherGridEvent{QStringLiteral("tooltip"),
                                 {{QStringLiteral("visible"), Value(visible)},
                                  {QStringLiteral("frame"), Value(platform::ValueArray{Value(frame.x), Value(frame.y),
                                                                                       Value(frame.width),
                                                                                       Value(frame.height)})}}};
    });
}

} // namespace

void AppWindowSwitcher::showFloatTooltip()
{
    hideFloatTooltip(true);
    if (defaults::string(QStringLiteral("switcher.titleStyle")).value_or(QStringLiteral("scroll")) != u"float") return;
    if (!switcherWindow) return;
    const QFont font = floatTitleFont(titleSize);
    const double h = floatTooltipHeight(font);
    const ScreenRect p = switcherWindow->window().frame();

    // A provisional place above the panel; the update replaces it at once.
    screens::WindowState initial;
    initial.frame = {p.midX() - 60, p.maxY() + 10, 120, h};
    initial.styleMask = screens::kStyleNonactivatingPanel;
    initial.isOpaque = false;
    initial.hasShadow = false;
    initial.level = kFloatTooltipLevel;
    initial.ignoresMouseEvents = true;
    initial.isMovable = false;
    initial.collectionBehavior = kAllSpacesAndFullScreen;
    auto panel = std::make_unique<screens::Panel>(QStringLiteral("switcherFloatTooltip"), initial);

    auto state = std::make_shared<FloatTooltipState>();
    state->fontSize = floatTitlePoints(titleSize);
    state->liquidGlass = system::supports(system::Capability::systemGlass) && SwitcherSettings::floatTitleGlass();
    state->highTransparency = SwitcherSettings::floatTitleGlassHighTransparency();
    state->opacity = SwitcherSettings::floatTitleOpacity();

    auto view = std::make_shared<SwitcherFloatTooltipView>(state);
    view->setGeometry(0, 0, 120, int(std::lround(h)));
    panel->setContentView(view.get());
    panel->setAlphaValue(switcherPresentStartAlpha);
    panel->orderFrontRegardless();

    floatTooltipWindow = std::move(panel);
    floatTooltipHostingView = std::move(view);
    floatTooltipState = std::move(state);
    updateFloatTooltip();
}

void AppWindowSwitcher::updateFloatTooltip()
{
    if (!floatTooltipWindow || !floatTooltipState || !switcherWindow) return;
    if (currentIndex < 0 || currentIndex >= int(currentWindows.size())) return;
    const AXWindowInfo& card = currentWindows[size_t(currentIndex)];
    std::set<uint32_t> busy = closingWindowIDs();
    busy.insert(closeBatchPart->state().revealedCloseWindowIDs.begin(), closeBatchPart->state().revealedCloseWindowIDs.end());
    FloatTooltipState& state = *floatTooltipState;

    const auto frame = cardGlobalFrames.find(currentIndex);
    if (frame == cardGlobalFrames.end() || frame->second.width() <= 0 || frame->second.height() <= 0 ||
        busy.contains(card.windowID)) {
        // The panel stays ordered in; the bubble's opacity hides it.
        state.setVisible(false);
        floatTooltipAnchorCard.reset();
        traceTooltip(false, floatTooltipWindow->frame());
        return;
    }
    const QRectF f = frame->second;
    const QString text = card.title.isEmpty() ? L(QStringLiteral("(无标题窗口)")) : card.title;
    const QFont font = floatTitleFont(titleSize);
    const double w = std::ceil(QFontMetricsF(font).horizontalAdvance(text)) + 20;
    const double h = floatTooltipHeight(font);

    const ScreenRect p = switcherWindow->window().frame();
    const double anchorX = p.minX() + f.center().x();
    const double y = p.maxY() - (f.top() + 16.5) + 10;
    const double left = p.minX() + 5, right = p.maxX() - 5;
    double x = p.midX() - w / 2; // wider than the panel: centred on it
    if (w <= right - left) x = std::min(std::max(anchorX - w / 2, left), right - w);
    const double arrow = arrowCenter(anchorX, x, w);
    const ScreenRect placed{x, y, w, h};

    floatTooltipWindow->setFrame(placed, true);
    if (floatTooltipHostingView) floatTooltipHostingView->setGeometry(0, 0, int(std::lround(w)), int(std::lround(h)));
    state.setTitle(text);
    state.setDimmed(card.isMinimized);
    state.setBubbleWidth(w);
    state.setArrowCenterX(arrow);
    state.setWindowFrame(placed);
    state.setVisible(true);
    floatTooltipAnchorCard = f;
    traceTooltip(true, placed);
}

void AppWindowSwitcher::repositionFloatTooltip(const ScreenRect& panelFrame)
{
    if (!floatTooltipWindow || !floatTooltipState || !floatTooltipState->visible() || !floatTooltipAnchorCard) return;
    FloatTooltipState& state = *floatTooltipState;
    const QRectF a = *floatTooltipAnchorCard;
    const ScreenRect& n = panelFrame;
    const double anchorX = n.minX() + a.center().x();
    const double y = n.maxY() - (a.top() + 16.5) + 10;
    const double w = state.windowFrame().width, h = state.windowFrame().height;
    const double left = n.minX() + 5, right = n.maxX() - 5;
    // The bubble keeps the arrow's offset inside it while the panel moves under it.
    double x = n.midX() - w / 2;
    if (w <= right - left) x = std::min(std::max(anchorX - state.arrowCenterX(), left), right - w);
    state.setArrowCenterX(arrowCenter(anchorX, x, w));
    const ScreenRect placed{x, y, w, h};
    // Inside an animated resize the bubble glides with the panel.
    if (screens::AnimationContext::current().duration > 0) floatTooltipWindow->animator().setFrame(placed, true);
    else floatTooltipWindow->setFrame(placed, true);
    state.setWindowFrame(placed);
    traceTooltip(true, placed);
}

void AppWindowSwitcher::hideFloatTooltip(bool immediately)
{
    // The fields go first, so a show during the fade makes a fresh tooltip.
    std::shared_ptr<screens::Panel> panel(std::move(floatTooltipWindow));
    std::shared_ptr<SwitcherFloatTooltipView> view = std::move(floatTooltipHostingView);
    floatTooltipWindow.reset();
    floatTooltipHostingView.reset();
    floatTooltipState.reset();
    floatTooltipAnchorCard.reset();
    if (!panel) return;
    if (immediately) {
        panel->setAlphaValue(0);
        panel->orderOut();
        panel->close();
        // The window second, so it goes before its view.
        retireViews(std::make_shared<std::pair<std::shared_ptr<SwitcherFloatTooltipView>, std::shared_ptr<screens::Panel>>>(
            std::move(view), std::move(panel)));
        return;
    }
    screens::AnimationContext::runAnimationGroup(
        [&](screens::AnimationContext& context) {
            context.duration = kFloatTooltipFadeDuration;
            context.timingFunction = SwitcherPanelTiming::kCurve;
            panel->animator().setAlphaValue(0);
        },
        // The completion keeps the panel and its view until the fade has run.
        [panel, view] {
            panel->orderOut();
            panel->close();
        });
}

} // namespace velmor
