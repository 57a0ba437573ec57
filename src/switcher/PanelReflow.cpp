// One reflow for every change of the open panel's cards: the grid is measured before the change and
// frozen at that size, the change applied, and then the cards travel to their new slots while the
// panel resizes from its top-left corner, both for the longer of their two durations; a glide to the
// placed frame follows and ends the reflow. A newer reflow takes the tail of an older one over.

#include "switcher/PanelReflow.h"

#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherGrid.h"
#include "switcher/PanelReflowHost.h"
#include "switcher/PanelWindows.h"
#include "switcher/OpenSession.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace velmor {

// The shared pointer owns only a small cell holding this object's address, never the object
// itself. When the member is destroyed with the reflow, weak copies in delayed steps no longer
// lock, and those steps return.
PanelReflow::PanelReflow(OpenSession& session, PanelReflowHost& reflowHost)
    : session(session), host(reflowHost), self(std::make_shared<PanelReflow*>(this))
{
}

PanelReflow::~PanelReflow() = default;

// A slot i sits in column i % k and row i / k, and the distance is the straight line between two
// slots. With three columns, a card going from slot 3 to slot 2 moves two columns right and one
// row up. Numbers found in only one list are skipped, so lists with nothing in common give 0.
double PanelReflow::maxCardTravelDistance(const std::vector<uint32_t>& oldIDs, const std::vector<uint32_t>& newIDs,
                                          int columns, double thumbHeight)
{
    // At least one column, as k divides below.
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
        const double dx = double(int(j) % k - it->second % k) * SwitcherGrid::kColumnPitch;
        const double dy = double(int(j) / k - it->second / k) * rowPitch;
        farthest = std::max(farthest, std::sqrt(dx * dx + dy * dy));
    }
    return farthest;
}

void PanelReflow::reflowPanel(const std::function<void()>& mutation)
{
    const std::optional<platform::ScreenRect> start = host.panelFrame();
    // This path leaves the generation and the frozen layout untouched, so a follow that is already
    // running keeps its claim to finish.
    if (!start || session.cards().empty()) {
        mutation();
        return;
    }
    const double thumbHeight = session.thumbHeight();
    const double availableWidth = start->width - 2 * SwitcherGrid::kSideMargin;
    // Measured with the old card count, so it has to come before the mutation; the same holds for
    // the old numbers below.
    const SwitcherGridMetrics before = host.gridMetrics(int(session.cards().size()), thumbHeight, availableWidth);
    const double bottomInset = SwitcherGrid::bottomInset(SwitcherSettings::titleStyle() == u"float");
    const std::vector<uint32_t> oldIDs = windowIDs(session.cards());

    // Raising the generation first makes the callbacks of an older reflow stale, so they cannot
    // clear the layout frozen here. The new number is kept by value for this reflow's own
    // callbacks.
    const int generation = ++selectionRevealGeneration;
    selectionFollowsLayout = true;
    frozenColumnLayoutWidth = availableWidth;
    frozenContentHeight = before.height + SwitcherGrid::kTopInset + bottomInset;

    // Runs synchronously and is not stored, which is why the entries below may pass lambdas that
    // capture their arguments by reference.
    mutation();

    // The mutation may have changed the thumbnail height (the title settings).
    const double cardDuration = PanelWindows::cardReflowDuration(
        maxCardTravelDistance(oldIDs, windowIDs(session.cards()), before.columns, session.thumbHeight()));
    // The mutation may have ended the session; the panel then only runs its completion.
    double panelDuration = 0;
    if (const std::optional<platform::ScreenRect> current = host.panelFrame()) {
        const platform::ScreenRect target = host.switcherPanelFrame(int(session.cards().size()), session.thumbHeight());
        panelDuration = PanelWindows::panelResizeDuration(target.width - current->width, target.height - current->height);
    }
    // Cards and panel share the longer time so that they end together: 0.2 for the cards and 0.3
    // for the panel gives 0.3. It is set before the reload so that a view reading the state finds
    // it.
    activeShrinkDuration = cardDuration <= panelDuration ? panelDuration : cardDuration;

    host.reloadSwitcherContent(true);
    // The resize's end starts the glide, and the glide's end finishes the follow. Each step locks
    // the weak pointer anew and compares the generation, because a newer reflow or the session's
    // end may come between them.
    host.applyPanelFrame(true, activeShrinkDuration, [weak = Weak(self), generation] {
        PanelReflow* r = alive(weak);
        if (!r || r->selectionRevealGeneration != generation || !r->selectionFollowsLayout) return;
        r->host.applyPanelFrameForShrink(std::nullopt, [weak, generation] {
            if (PanelReflow* later = alive(weak)) later->finishLayoutFollow(generation);
        });
    });
}

void PanelReflow::finishLayoutFollow(int generation, std::function<void()> completion)
{
    // Clearing the flag below also makes a second call with the same generation return here, so
    // its completion is not run again.
    if (!selectionFollowsLayout || selectionRevealGeneration != generation) return;
    selectionFollowsLayout = false;
    frozenColumnLayoutWidth.reset();
    frozenContentHeight.reset();
    shrinkStartWindowIDs.reset();
    activeShrinkDuration.reset();
    activeCascadeStep.reset();
    // The frozen values must be gone before this call, or the settled view would still be set from
    // the old layout.
    host.applySettledView();
    if (host.panelFrame() && !host.hasClosesInFlight()) host.updatePageDots();
    // Last, so the completion sees the reflow already ended and may start another one.
    if (completion) completion();
}

// --- The close batch's shrink ---

SwitcherGridMetrics PanelReflow::freezeLayoutForCloseShrink(const std::vector<uint32_t>& oldIDs, bool pageTurned)
{
    const bool floatTitles = SwitcherSettings::titleStyle() == QLatin1String("float");
    const double thumbHeight = session.thumbHeight();
    // Without an open panel, the frame computed for the old card count stands in, so the width
    // below always has a source.
    const platform::ScreenRect panel =
        host.panelFrame().value_or(host.switcherPanelFrame(int(oldIDs.size()), thumbHeight));
    frozenColumnLayoutWidth = panel.width - 2 * SwitcherGrid::kSideMargin;
    const SwitcherGridMetrics metrics = host.gridMetrics(int(oldIDs.size()), thumbHeight, *frozenColumnLayoutWidth);
    frozenContentHeight = metrics.height + SwitcherGrid::kTopInset + SwitcherGrid::bottomInset(floatTitles);
    // With no start recorded, closeShrinkReflowDuration compares against an empty list and gets a
    // travel distance of 0. Freezing does not raise the generation; beginLayoutFollow does that.
    shrinkStartWindowIDs = pageTurned ? std::nullopt : std::optional(oldIDs);
    return metrics;
}

double PanelReflow::closeShrinkReflowDuration(const std::vector<uint32_t>& newIDs, int columns) const
{
    return PanelWindows::cardReflowDuration(maxCardTravelDistance(
        shrinkStartWindowIDs.value_or(std::vector<uint32_t>{}), newIDs, columns, session.thumbHeight()));
}

void PanelReflow::setShrinkTiming(double total, std::optional<double> cascadeStep)
{
    activeShrinkDuration = total;
    activeCascadeStep = cascadeStep;
}

// Hand the returned number to finishLayoutFollow. If a second follow begins, say 5 after 4,
// finishing 4 does nothing and the layout stays frozen until 5 ends.
int PanelReflow::beginLayoutFollow()
{
    const int generation = ++selectionRevealGeneration;
    selectionFollowsLayout = true;
    return generation;
}

void PanelReflow::endForSessionClose()
{
    selectionFollowsLayout = false;
    frozenColumnLayoutWidth.reset();
    frozenContentHeight.reset();
    activeShrinkDuration.reset();
    activeCascadeStep.reset();
    // The cleared flag alone would not be enough: the next session's reflow sets it again. If
    // follow 7 was running, this makes 8 and the next reflow takes 9, so a late callback carrying
    // 7 still fails the comparison.
    ++selectionRevealGeneration;
}

// --- The entries, each with its change ---

void PanelReflow::reflowPanelForClose(const std::vector<AXWindowInfo>& windows, const ThumbnailsByWindowID& thumbnails,
                                      std::optional<uint32_t> preferred)
{
    // The change goes in as the mutation instead of being made beforehand, because the reflow must
    // see the old cards first to measure and freeze their grid.
    reflowPanel([&] { replaceCardsAfterClose(windows, thumbnails, preferred); });
}

void PanelReflow::reflowPanelAfterBatchMinimize(const std::vector<AXWindowInfo>& windows,
                                                const ThumbnailsByWindowID& thumbnails,
                                                std::optional<uint32_t> preferred)
{
    reflowPanel([&] { replaceCardsAfterBatchMinimize(windows, thumbnails, preferred); });
}

void PanelReflow::reflowPanelAfterActionRepull(const std::vector<AXWindowInfo>& windows,
                                               const ThumbnailsByWindowID& thumbnails,
                                               std::optional<uint32_t> preferred)
{
    reflowPanel([&] { replaceCards(windows, thumbnails, preferred); });
}

void PanelReflow::reflowPanelAfterRepullOpen(const std::vector<AXWindowInfo>& added)
{
    reflowPanel([&] {
        std::vector<AXWindowInfo> cards = session.cards();
        std::vector<std::optional<QImage>> thumbnails = session.thumbnails();
        std::set<uint32_t> present;
        for (const AXWindowInfo& card : cards) present.insert(card.windowID);
        for (const AXWindowInfo& card : added) {
            // The insert both tests and records, so repeats within the added list are skipped too:
            // 1, 2 shown and 2, 5, 5 added gives 1, 2, 5.
            if (!present.insert(card.windowID).second) continue;
            cards.push_back(card);
            // An empty entry per new card keeps pictures and cards paired by index.
            thumbnails.emplace_back(std::nullopt);
        }
        // Cards are only appended, so the old index still points at the same window.
        session.replaceCards(std::move(cards), std::move(thumbnails), session.selectedIndex());
    });
}

void PanelReflow::reflowPanelAfterDeadCardRemoval(const std::function<void()>& mutation)
{
    // The caller must do the removal inside the mutation; cards removed earlier would be missing
    // from the old order and the measured grid.
    reflowPanel(mutation);
}

void PanelReflow::reflowPanelForTitleSettings()
{
    traceEntry(QStringLiteral("reflowPanelForTitleSettings"));
    const int index = session.selectedIndex();
    // Without a panel or a valid highlight the title metrics are not refreshed here and nothing is
    // traced.
    if (!host.panelFrame() || index < 0 || size_t(index) >= session.cards().size()) return;
    const std::vector<uint32_t> before = windowIDs(session.cards());
    // With the cards unchanged, the travel distance is 0 and only the panel's size change can add
    // to the duration.
    reflowPanel([this] { host.refreshTitleMetrics(); });
    traceRefresh(QStringLiteral("titleSettings"), before, true);
}

void PanelReflow::reflowPanelAfterLiveRefresh(const std::vector<AXWindowInfo>& cards,
                                              const ThumbnailsByWindowID& thumbnails, std::optional<uint32_t> selected)
{
    // Only replaces and reflows; unlike refreshOpenPanelCards it neither closes on an empty list
    // nor asks for captures.
    reflowPanel([&] { replaceCards(cards, thumbnails, selected); });
}

} // namespace velmor
