// The floating title: with the "float" title style the selected card's title floats in a bubble of
// its own panel, one level above the switcher panel, with an arrow pointing down at the card. It is
// made with the panel, placed over the selected card whenever the selection or the card frames
// change, carried along when the panel resizes, and faded out when the session ends.

#include "switcher/PanelWindows.h"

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
#include "switcher/PanelWindowsHost.h"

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

void PanelWindows::showFloatTooltip()
{
    hideFloatTooltip(true);
    if (defaults::string(QStringLiteral("switcher.titleStyle")).value_or(QStringLiteral("scroll")) != u"float") return;
    if (!panel) return;
    const QFont font = floatTitleFont(currentTitleSize);
    const double h = floatTooltipHeight(font);
    const ScreenRect p = panel->window().frame();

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
    auto window = std::make_unique<screens::Panel>(QStringLiteral("switcherFloatTooltip"), initial);

    auto state = std::make_shared<FloatTooltipState>();
    state->fontSize = floatTitlePoints(currentTitleSize);
    state->liquidGlass = system::supports(system::Capability::systemGlass) && SwitcherSettings::floatTitleGlass();
    state->highTransparency = SwitcherSettings::floatTitleGlassHighTransparency();
    state->opacity = SwitcherSettings::floatTitleOpacity();

    auto view = std::make_shared<SwitcherFloatTooltipView>(state);
    view->setGeometry(0, 0, 120, int(std::lround(h)));
    window->setContentView(view.get());
    window->setAlphaValue(switcherPresentStartAlpha);
    window->orderFrontRegardless();

    tooltipWindow = std::move(window);
    tooltipView = std::move(view);
    tooltipState = std::move(state);
    updateFloatTooltip();
}

void PanelWindows::updateFloatTooltip()
{
    if (!tooltipWindow || !tooltipState || !panel) return;
    const std::vector<AXWindowInfo>& cards = host.cards();
    const int index = host.selectedIndex();
    if (index < 0 || index >= int(cards.size())) return;
    const AXWindowInfo& card = cards[size_t(index)];
    FloatTooltipState& state = *tooltipState;

    const std::optional<QRectF> frame = host.cardGlobalFrame(index);
    if (!frame || frame->width() <= 0 || frame->height() <= 0 || host.busyCloseWindowIDs().contains(card.windowID)) {
        // The panel stays ordered in; the bubble's opacity hides it.
        state.setVisible(false);
        tooltipAnchorCard.reset();
        traceTooltip(false, tooltipWindow->frame());
        return;
    }
    const QRectF f = *frame;
    const QString text = card.title.isEmpty() ? L(QStringLiteral("(无标题窗口)")) : card.title;
    const QFont font = floatTitleFont(currentTitleSize);
    const double w = std::ceil(QFontMetricsF(font).horizontalAdvance(text)) + 20;
    const double h = floatTooltipHeight(font);

    const ScreenRect p = panel->window().frame();
    const double anchorX = p.minX() + f.center().x();
    const double y = p.maxY() - (f.top() + 16.5) + 10;
    const double left = p.minX() + 5, right = p.maxX() - 5;
    double x = p.midX() - w / 2; // wider than the panel: centred on it
    if (w <= right - left) x = std::min(std::max(anchorX - w / 2, left), right - w);
    const double arrow = arrowCenter(anchorX, x, w);
    const ScreenRect placed{x, y, w, h};

    tooltipWindow->setFrame(placed, true);
    if (tooltipView) tooltipView->setGeometry(0, 0, int(std::lround(w)), int(std::lround(h)));
    state.setTitle(text);
    state.setDimmed(card.isMinimized);
    state.setBubbleWidth(w);
    state.setArrowCenterX(arrow);
    state.setWindowFrame(placed);
    state.setVisible(true);
    tooltipAnchorCard = f;
    traceTooltip(true, placed);
}

void PanelWindows::repositionFloatTooltip(const ScreenRect& panelFrame)
{
    if (!tooltipWindow || !tooltipState || !tooltipState->visible() || !tooltipAnchorCard) return;
    FloatTooltipState& state = *tooltipState;
    const QRectF a = *tooltipAnchorCard;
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
    if (screens::AnimationContext::current().duration > 0) tooltipWindow->animator().setFrame(placed, true);
    else tooltipWindow->setFrame(placed, true);
    state.setWindowFrame(placed);
    traceTooltip(true, placed);
}

void PanelWindows::hideFloatTooltip(bool immediately)
{
    // The fields go first, so a show during the fade makes a fresh tooltip.
    std::shared_ptr<screens::Panel> window(std::move(tooltipWindow));
    std::shared_ptr<SwitcherFloatTooltipView> view = std::move(tooltipView);
    tooltipWindow.reset();
    tooltipView.reset();
    tooltipState.reset();
    tooltipAnchorCard.reset();
    if (!window) return;
    if (immediately) {
        window->setAlphaValue(0);
        window->orderOut();
        window->close();
        // The window second, so it goes before its view.
        retireViews(std::make_shared<std::pair<std::shared_ptr<SwitcherFloatTooltipView>, std::shared_ptr<screens::Panel>>>(
            std::move(view), std::move(window)));
        return;
    }
    screens::AnimationContext::runAnimationGroup(
        [&](screens::AnimationContext& context) {
            context.duration = kFloatTooltipFadeDuration;
            context.timingFunction = SwitcherPanelTiming::kCurve;
            window->animator().setAlphaValue(0);
        },
        // The completion keeps the window and its view until the fade has run.
        [window, view] {
            window->orderOut();
            window->close();
        });
}

} // namespace velmor
