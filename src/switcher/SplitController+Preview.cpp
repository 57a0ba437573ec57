// The split preview: a translucent panel below the switcher panel that shows where the window will
// go, the highlighted layout's frame (classic) or the chosen ring size's frame at the pointer
// (ring). Its panel is 16 points larger than that frame on every side; it never takes the mouse.

#include "switcher/SplitController.h"

#include "platform/screens/AnimationContext.h"
#include "platform/screens/Screens.h"
#include "split/RadialSplitGeometry.h"
#include "split/RadialSplitSelection.h"
#include "split/SplitLayoutSelection.h"
#include "split/SplitPanels.h"
#include "split/SplitPopupTiming.h"
#include "split/SplitPreviewContainerView.h"
#include "split/SplitTrace.h"
#include "switcher/SplitHost.h"

namespace velmor {

using platform::ScreenPoint;
using platform::ScreenRect;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

namespace {

constexpr double kPreviewFadeDuration = 0.12;
constexpr double kPreviewCloseFadeDuration = 0.15;
constexpr double kPreviewCornerRadius = 10;

ScreenRect grownByMargin(const ScreenRect& target)
{
    return target.insetBy(-SplitController::kSplitPreviewMargin, -SplitController::kSplitPreviewMargin);
}

// The preview's target frame, the alpha it goes to and whether it shows, for the split trace.
void tracePreview(const ScreenRect& t, double alpha)
{
    SplitTrace::shared().trace(QStringLiteral("preview"), [&] {
        return ValueDict{{QStringLiteral("frame"), Value(ValueArray{Value(t.x), Value(t.y), Value(t.width), Value(t.height)})},
                         {QStringLiteral("alpha"), Value(alpha)},
                         {QStringLiteral("visible"), Value(alpha > 0)}};
    });
}

void fadePreviewOut(screens::Panel* panel)
{
    if (!panel || panel->alphaValue() == 0) return;
    SplitPanels::fade(*panel, 0, kPreviewFadeDuration);
    // The frame it stays at: the last one set, without its margin.
    const ScreenRect set = panel->state().frameAnimation ? panel->state().frameAnimation->to : panel->frame();
    tracePreview(set.insetBy(SplitController::kSplitPreviewMargin, SplitController::kSplitPreviewMargin), 0);
}

// The content takes the size the panel moves to; the rectangle inside follows it.
void resizePreviewContent(QWidget* content, const ScreenRect& panelFrame)
{
    if (content) SplitPreviewContainerView::resizePanelContent(*content, QSizeF(panelFrame.width, panelFrame.height));
}

// Moves the preview to the target, in a move-curve group of the duration (0: at once), and shows it.
void placePreview(screens::Panel& panel, QWidget* content, const ScreenRect& target, bool animated)
{
    resizePreviewContent(content, grownByMargin(target));
    screens::AnimationContext::runAnimationGroup([&](screens::AnimationContext& context) {
        context.duration = animated ? SplitPopupTiming::kMoveDuration : 0;
        context.timingFunction = SplitPopupTiming::kMoveCurve;
        panel.animator().setFrame(grownByMargin(target), true);
        if (panel.alphaValue() != 1) panel.animator().setAlphaValue(1);
    });
    tracePreview(target, 1);
}

} // namespace

void SplitController::showSplitPreview(std::optional<SplitLayoutKind> kind, bool radial)
{
    if (splitPreviewWindow) {
        splitPreviewWindow->setAlphaValue(0);
        splitPreviewWindow->orderOut();
        splitPreviewWindow->close();
        splitPreviewWindow.reset();
        splitPreviewContentView.reset();
    }
    ScreenRect target;
    if (!radial) {
        const SplitLayoutKind shown =
            kind ? *kind : splitLayoutSelection ? splitLayoutSelection->kind() : SplitLayoutKind::maximize;
        const std::optional<ScreenRect> frame = splitPreviewFrame(shown);
        if (!frame) return;
        target = *frame;
    } else {
        // Only a placeholder: the ring's preview stays clear until a size is chosen.
        const std::optional<screens::Screen> screen =
            pendingSplitTargetScreen ? pendingSplitTargetScreen : screens::mainScreen();
        if (screen) target = screen->visibleFrame;
    }
    auto panel = std::make_unique<screens::Panel>(QStringLiteral("splitPreview"),
                                                 SplitPanels::state(grownByMargin(target), kSplitPreviewLevel, false));
    const ScreenRect panelFrame = grownByMargin(target);
    splitPreviewContentView = SplitPreviewContainerView::makePanelContent(kPreviewCornerRadius, kSplitPreviewMargin,
                                                                          QSizeF(panelFrame.width, panelFrame.height));
    panel->setContentView(splitPreviewContentView.get());
    panel->setAlphaValue(0);
    panel->orderFrontRegardless();
    splitPreviewWindow = std::move(panel);
    if (radial) return;
    SplitPanels::fade(*splitPreviewWindow, 1, kPreviewFadeDuration);
    tracePreview(target, 1);
}

std::optional<ScreenRect> SplitController::splitPreviewFrame(SplitLayoutKind kind) const
{
    if (!host.hasPanel()) return std::nullopt;
    std::optional<ax::Element> element;
    std::optional<ScreenRect> listed;
    if (const AXWindowInfo* card = host.highlightedCard()) {
        element = card->window;
        // A card without an element gets one only as the split is applied, which places the window
        // by its frame: the window server's bounds of the same window show where that will be.
        if (!element) listed = listedFrame(*card);
    }
    const std::optional<screens::Screen> screen = splitTargetScreen(element, listed);
    if (!screen) return std::nullopt;
    return splitFrame(kind, screen->visibleFrame);
}

void SplitController::moveSplitPreview(SplitLayoutKind kind, bool animated)
{
    if (!splitPreviewWindow) return;
    const std::optional<ScreenRect> frame = splitPreviewFrame(kind);
    if (!frame) return;
    // Alpha stays as it is: a move never shows a preview that is fading.
    resizePreviewContent(splitPreviewContentView.get(), grownByMargin(*frame));
    screens::AnimationContext::runAnimationGroup([&](screens::AnimationContext& context) {
        context.duration = animated ? SplitPopupTiming::kMoveDuration : 0;
        context.timingFunction = SplitPopupTiming::kMoveCurve;
        splitPreviewWindow->animator().setFrame(grownByMargin(*frame), true);
    });
    tracePreview(*frame, splitPreviewWindow->alphaValue());
}

void SplitController::moveRadialSplitPreview(std::optional<RadialSplitSize> size, bool animated)
{
    if (!splitPreviewWindow) return;
    std::optional<screens::Screen> screen;
    if (size && radialCenter) {
        screen = splitScreen(*radialCenter);
        if (!screen) screen = pendingSplitTargetScreen;
    }
    if (!screen) {
        fadePreviewOut(splitPreviewWindow.get());
        return;
    }
    placePreview(*splitPreviewWindow, splitPreviewContentView.get(),
                 radialSplitFrame(*size, *radialCenter, screen->visibleFrame, radialScaleWidth, radialScaleHeight),
                 animated);
}

void SplitController::updateRadialPreview(ScreenPoint at, bool animated)
{
    if (!splitPreviewWindow) return;
    const std::optional<RadialSplitSize> size = radialSelection ? radialSelection->size() : std::nullopt;
    std::optional<screens::Screen> screen;
    if (size) {
        screen = splitScreen(at);
        if (!screen) screen = pendingSplitTargetScreen;
    }
    if (!screen) {
        fadePreviewOut(splitPreviewWindow.get());
        return;
    }
    placePreview(*splitPreviewWindow, splitPreviewContentView.get(), radialSplitFrame(*size, at, screen->visibleFrame, radialScaleWidth, radialScaleHeight),
                 animated);
}

void SplitController::hideSplitPreview() { fadePreviewOut(splitPreviewWindow.get()); }

void SplitController::closeSplitPreview(bool immediately)
{
    if (!splitPreviewWindow) return;
    std::unique_ptr<screens::Panel> panel = std::move(splitPreviewWindow);
    std::shared_ptr<QWidget> content = std::move(splitPreviewContentView);
    closeSplitPanel(std::move(panel), std::move(content), immediately, kPreviewCloseFadeDuration);
}

} // namespace velmor
