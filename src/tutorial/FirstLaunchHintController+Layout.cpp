/*
 * Works out the bubble's size and position in coordinates whose y grows upward. Sizes come from
 * real contents that are built, asked and thrown away without being shown: measure() finds a width
 * for all states and the first step's height, and relayoutIfHeightChanged() measures the current
 * step again at the stored width. panelFrame() turns a content size into a panel frame on the
 * screen that placement() picks.
 */
#include "tutorial/FirstLaunchHintController.h"

#include "platform/screens/Screens.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/FirstLaunchHintView.h"
#include "tutorial/KeyablePanel.h"
#include "tutorial/ModifierFlagsObserver.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

constexpr double kButtonGap = 6;
constexpr double kScreenMargin = 8;
// The four lessons and the state after the last one.
constexpr int kMeasuredStates = 5;
const platform::ScreenRect kNoScreenFrame{0, 0, 1280, 800};

} // namespace

// Takes the first screen the button's frame meets, then the main screen, then the first in the
// list, then a fixed frame. The button is kept even if no screen meets it.
FirstLaunchHintController::Placement FirstLaunchHintController::placement() const
{
    Placement out;
    if (hooks().statusItemButtonScreenFrame) out.button = hooks().statusItemButtonScreenFrame();
    const std::vector<screens::Screen> all = screens::screens();
    std::optional<screens::Screen> chosen;
    if (out.button) {
        const auto meets = std::find_if(all.begin(), all.end(),
                                        [&](const screens::Screen& s) { return s.frame.intersects(*out.button); });
        if (meets != all.end()) chosen = *meets;
    }
    if (!chosen) chosen = screens::mainScreen();
    if (!chosen && !all.empty()) chosen = all.front();
    out.visibleFrame = chosen ? chosen->visibleFrame : kNoScreenFrame;
    return out;
}

// The button sets only the top edge; x is centred on the visible frame. With a visible frame of
// 1440 by 875 at the origin, no button, content 360 by 400, inset 10 and no extra height, the
// panel is 380 by 420, its top is at 869, y is 449 and x is 530.
FirstLaunchHintController::PanelPlacement FirstLaunchHintController::panelFrame(double contentHeight, double contentWidth,
                                                                                double inset, double extraHeight) const
{
    const Placement where = placement();
    const platform::ScreenRect& vf = where.visibleFrame;
    const double width = contentWidth + 2 * inset;
    const double height = 2 * inset + contentHeight + extraHeight;
    const double top = (where.button ? where.button->minY() : vf.maxY()) - kButtonGap;
    const double y = std::max(top - height, vf.minY() + kScreenMargin);
    // Centred, kept inside both edges; on a screen too narrow for both the right edge wins.
    const double x = std::min(vf.maxX() - width - kScreenMargin, std::max(vf.midX() - width / 2, vf.minX() + kScreenMargin));
    return {{x, y, width, height}, contentWidth / 2};
}

double FirstLaunchHintController::measureHeight(const std::vector<DockApp>& apps, FirstLaunchHintSelection& selection,
                                                double width) const
{
    ModifierFlagsObserver scratchFlags;
    FirstLaunchHintContent content(apps, scratchFlags, selection, {});
    // Style and fonts are normally applied at the first show, which never comes here, so they must
    // be in place before the size is asked.
    content.ensurePolished();
    return std::ceil(content.heightForWidth(int(std::ceil(width))));
}

// Steps a scratch selection through the states, so the real one is untouched. Taking the widest
// keeps one width good for every lesson.
FirstLaunchHintController::Measurement FirstLaunchHintController::measure(const std::vector<DockApp>& apps,
                                                                          const DockApp& target) const
{
    Measurement out;
    FirstLaunchHintSelection scratch(apps, target);
    ModifierFlagsObserver scratchFlags;
    double widest = 0;
    for (int state = 0; state < kMeasuredStates; ++state) {
        FirstLaunchHintContent content(apps, scratchFlags, scratch, {});
        content.ensurePolished();
        const double width = std::ceil(content.sizeHint().width());
        out.widths.push_back(width);
        widest = std::max(widest, width);
        scratch.advance();
    }
    const double widestAllowed = placement().visibleFrame.width - 2 * kScreenMargin - 2 * kInset;
    out.contentWidth = std::min(widest, widestAllowed);
    // The scratch selection has been advanced by now, so the first step's height needs a fresh
    // one.
    FirstLaunchHintSelection firstStep(apps, target);
    out.height = measureHeight(apps, firstStep, out.contentWidth);
    return out;
}

void FirstLaunchHintController::relayoutIfHeightChanged()
{
    if (!bubble || !currentSelection || !hintView) return;
    const double height = measureHeight(presentedApps, *currentSelection, measuredWidth);
    screens::Panel& window = bubble->panel();
    const platform::ScreenRect old = window.frame();
    const double current = old.height - 2 * kInset;
    if (std::abs(height - current) <= kRelayoutTolerance) {
        if (listener.relayout) listener.relayout(height, false);
        return;
    }
    // Only x and the size are used from this. With the top edge at 869, growing from 420 to 460
    // moves y from 449 to 409.
    const PanelPlacement placed = panelFrame(height, measuredWidth, kInset, 0);
    hintView->setFixedSize(int(placed.frame.width), int(placed.frame.height));
    bubble->layOutContent();
    // The top edge stays; the bubble grows or shrinks downward.
    window.setFrame({placed.frame.x, old.maxY() - placed.frame.height, placed.frame.width, placed.frame.height}, true, true);
    if (listener.relayout) listener.relayout(height, true);
}

} // namespace velmor
