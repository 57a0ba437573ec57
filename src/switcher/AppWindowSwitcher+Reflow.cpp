// One reflow for every change of the open panel's cards: the grid is measured before the change and
// frozen at that size, the change applied, and then the cards travel to their new slots while the
// panel resizes from its top-left corner, both for the longer of their two durations; a glide to the
// placed frame follows and ends the reflow. A newer reflow takes the tail of an older one over.

#include "switcher/AppWindowSwitcher.h"

#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherGrid.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/CloseBatch.h"
#include "switcher/PanelWindows.h"
#include "switcher/WindowCloser.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace velmor {

// Changes the open panel's cards in one animated pass: the entries hand their change to
// reflowPanel, which counts up selectionRevealGeneration, sets the frozen width and height, runs
// the change and starts the panel animation. The completions compare that number before going on,
// and finishLayoutFollow clears the frozen state at the end. maxCardTravelDistance feeds the card
// side of the duration: it matches window numbers between the old and new order and takes the
// longest straight line between slots, leaving out cards that are new to the list.
double AppWindowSwitcher::maxCardTravelDistance(const std::vector<uint32_t>& oldIDs,
                                                const std::vector<uint32_t>& newIDs, int columns, double thumbHeight)
{
    // At least one column, since k is a divisor below and zero would be undefined.
    const int k = std::max(columns, 1);
    const double rowPitch =
        thumbHeight + SwitcherGrid::gridTitleBand(SwitcherSettings::titleStyle() == u"float") + SwitcherGrid::kGap;
    std::unordered_map<uint32_t, int> oldIndex;
    oldIndex.reserve(oldIDs.size());
    // A repeated number keeps its later slot.
    for (size_t i = 0; i < oldIDs.size(); ++i) oldIndex[oldIDs[i]] = int(i);
    double farthest = 0;
    for (size_t j = 0; j < newIDs.size(); ++j) {
        const auto it = oldIndex.find(newIDs[j]);
        if (it == oldIndex.end()) continue;
        // Slot numbers split into column (remainder) and row (quotient). With 3 columns and 10,
        // 20, 30, 40 becoming 10, 30, 40, card 30 goes from slot 2 to 1, one column pitch; card 40
        // goes from slot 3 to 2, two columns right and one row up, and is the farthest.
        const double dx = double(int(j) % k - it->second % k) * SwitcherGrid::kColumnPitch;
        const double dy = double(int(j) / k - it->second / k) * rowPitch;
        farthest = std::max(farthest, std::sqrt(dx * dx + dy * dy));
    }
    return farthest;
}

void AppWindowSwitcher::reflowPanel(const std::function<void()>& mutation)
{
    // With no panel or no cards there is nothing to animate from, but the change still has to
    // happen. No frozen state is set on this path, so no finish is needed.
    if (!switcherWindow() || currentWindows.empty()) {
        mutation();
        return;
    }
    const double availableWidth = switcherWindow()->window().frame().width - 2 * SwitcherGrid::kSideMargin;
    const SwitcherGridMetrics before =
        panelWindows().gridMetrics(int(currentWindows.size()), currentThumbHeight, availableWidth);
    const double bottomInset = SwitcherGrid::bottomInset(SwitcherSettings::titleStyle() == u"float");
    // Copied before the change, because the travel is measured from the slots the cards are
    // leaving.
    const std::vector<uint32_t> oldIDs = windowIDs(currentWindows);

    // Takes a new number, so completions still outstanding from an older reflow no longer match
    // and stop without clearing the state set here.
    const int generation = ++selectionRevealGeneration;
    selectionFollowsLayout = true;
    frozenColumnLayoutWidth = availableWidth;
    frozenContentHeight = before.height + SwitcherGrid::kTopInset + bottomInset;

    mutation();

    // The old column count serves both orders, in step with the width frozen above; removing a
    // card does not change the columns used for measuring.
    const double cardDuration = PanelWindows::cardReflowDuration(
        maxCardTravelDistance(oldIDs, windowIDs(currentWindows), before.columns, currentThumbHeight));
    // The mutation may have ended the session; the panel then only runs its completion.
    double panelDuration = 0;
    if (switcherWindow()) {
        const platform::ScreenRect current = switcherWindow()->window().frame();
        const platform::ScreenRect target =
            panelWindows().switcherPanelFrame(int(currentWindows.size()), currentThumbHeight);
        panelDuration = PanelWindows::panelResizeDuration(target.width - current.width, target.height - current.height);
    }
    // Card travel of 0.2 and a panel resize of 0.3 give 0.3 for both. If the session ended,
    // panelDuration is still 0 and the card value is used.
    activeShrinkDuration = cardDuration <= panelDuration ? panelDuration : cardDuration;

    reloadSwitcherContent(true);
    auto weak = weakSelf();
    panelWindows().applyPanelFrame(true, activeShrinkDuration, [weak, generation] {
        AppWindowSwitcher* s = alive(weak);
        // The switcher may be gone, a newer reflow may have started, or the follow may already be
        // finished; in these cases the second step must not start.
        if (!s || s->selectionRevealGeneration != generation || !s->selectionFollowsLayout) return;
        // No duration is passed for this closing step. Its completion carries the same number, and
        // finishLayoutFollow checks it again because another reflow can begin during the glide.
        s->panelWindows().applyPanelFrameForShrink(std::nullopt, [weak, generation] {
            if (AppWindowSwitcher* later = alive(weak)) later->finishLayoutFollow(generation);
        });
    });
}

void AppWindowSwitcher::finishLayoutFollow(int generation, std::function<void()> completion)
{
    // A late or repeated call ends here, and its completion is not run.
    if (!selectionFollowsLayout || selectionRevealGeneration != generation) return;
    // The follow flag and frozen values are cleared before the view is rebuilt below, so the
    // settled view is made from the unfrozen state.
    selectionFollowsLayout = false;
    frozenColumnLayoutWidth.reset();
    frozenContentHeight.reset();
    shrinkStartWindowIDs.reset();
    activeShrinkDuration.reset();
    activeCascadeStep.reset();
    if (panelWindows().switcherHostingView()) panelWindows().switcherHostingView()->setRootView(makeSwitcherView(true));
    updateSelectedThumbScreenRect();
    // The page dots wait while closes are queued or pending, as the card count can still change.
    if (switcherWindow() && closeBatchPart->state().closeQueue.empty() && windowCloserPart->pendingCloseWindowIDs().empty())
        panelWindows().updatePageDots();
    if (completion) completion();
}

// --- The entries, each with its change ---

void AppWindowSwitcher::reflowPanelForClose(const std::vector<AXWindowInfo>& windows,
                                            const ThumbnailsByWindowID& thumbnails, std::optional<uint32_t> preferred)
{
    // Capturing by reference holds because reflowPanel runs the change before it returns and its
    // later completions do not keep it.
    reflowPanel([&] { replaceCardsAfterClose(windows, thumbnails, preferred); });
}

void AppWindowSwitcher::reflowPanelAfterBatchMinimize(const std::vector<AXWindowInfo>& windows,
                                                      const ThumbnailsByWindowID& thumbnails,
                                                      std::optional<uint32_t> preferred)
{
    reflowPanel([&] { replaceCardsAfterBatchMinimize(windows, thumbnails, preferred); });
}

void AppWindowSwitcher::reflowPanelAfterActionRepull(const std::vector<AXWindowInfo>& windows,
                                                     const ThumbnailsByWindowID& thumbnails,
                                                     std::optional<uint32_t> preferred)
{
    reflowPanel([&] { replaceCards(windows, thumbnails, preferred); });
}

void AppWindowSwitcher::reflowPanelAfterRepullOpen(const std::vector<AXWindowInfo>& added)
{
    reflowPanel([&] {
        std::set<uint32_t> present;
        for (const AXWindowInfo& card : currentWindows) present.insert(card.windowID);
        for (const AXWindowInfo& card : added) {
            // The insert fails for a number already on the panel and for one repeated within
            // added, so with 5 shown, adding 5, 6, 6 appends a single 6.
            if (!present.insert(card.windowID).second) continue;
            currentWindows.push_back(card);
            // An empty picture is appended with the card, so both lists grow by one and keep
            // matching indexes.
            currentThumbnails.emplace_back(std::nullopt);
        }
    });
}

void AppWindowSwitcher::reflowPanelAfterDeadCardRemoval(const std::function<void()>& mutation)
{
    reflowPanel(mutation);
}

void AppWindowSwitcher::reflowPanelForTitleSettings()
{
    traceEntry(QStringLiteral("reflowPanelForTitleSettings"));
    // The negative test comes before the cast, which would turn -1 into a huge size. Without a
    // valid selection the title metrics are not refreshed here.
    if (!switcherWindow() || currentIndex < 0 || size_t(currentIndex) >= currentWindows.size()) return;
    const std::vector<uint32_t> before = windowIDs(currentWindows);
    reflowPanel([this] { refreshTitleMetrics(); });
    traceRefresh(QStringLiteral("titleSettings"), before, true);
}

void AppWindowSwitcher::reflowPanelAfterLiveRefresh(const std::vector<AXWindowInfo>& cards,
                                                    const ThumbnailsByWindowID& thumbnails,
                                                    std::optional<uint32_t> selected)
{
    reflowPanel([&] { replaceCards(cards, thumbnails, selected); });
}

} // namespace velmor
