#pragma once
// The reflow of the open panel: every change of its cards (a close, a minimize, a re-pull, a live
// refresh, the title settings) runs through one reflow that freezes the grid at its size before the
// change, applies it, lets the cards travel to their new slots while the panel resizes from its
// top-left corner, and then glides the panel to its placed frame and ends (PanelReflow). The close
// batch's shrink freezes the same layout and ends through the same follow. Replacing the cards keeps
// each window number once, carries the pictures by window number and keeps the highlight on its
// window when it can (PanelReflow+CardReplacement).
//
// It owns the frozen layout and the follow of the selection with its generation. The session's
// cards, pictures and selection stay with the open session (OpenSession), which it reads and sets
// through the session's own operations; the panel and the rest come through its PanelReflowHost.
// Both are given when it is made; the switcher makes it, owns it and outlives it. Main
// thread. Delayed steps hold the part weakly: none runs after it went.

#include "model/AXWindowInfo.h"
#include "switcher-views/SwitcherGridMetrics.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmor {

class OpenSession;
class PanelReflowHost;

// The layout frozen while a reflow or a close batch's shrink runs, as the panel's view, the scenario
// runner's dumps and the tests read it.
struct PanelReflowState {
    std::optional<double> frozenColumnLayoutWidth;
    std::optional<double> frozenContentHeight;
    // The cards a close shrink's cascade starts from (none once the page turned).
    std::optional<std::vector<uint32_t>> shrinkStartWindowIDs;
    std::optional<double> activeShrinkDuration;
    std::optional<double> activeCascadeStep;
    bool selectionFollowsLayout = false;
    // Raised at each reflow and at each session's end; the end of an older follow does nothing.
    int selectionRevealGeneration = 0;
};

class PanelReflow : private PanelReflowState {
public:
    // The open session is read and changed through its own operations; the host answers for the rest.
    PanelReflow(OpenSession& session, PanelReflowHost& host);
    ~PanelReflow();
    PanelReflow(const PanelReflow&) = delete;
    PanelReflow& operator=(const PanelReflow&) = delete;

    const PanelReflowState& state() const { return *this; }

    // --- The reflow (PanelReflow) ---
    // The farthest a surviving card moves between the two orders, in points.
    static double maxCardTravelDistance(const std::vector<uint32_t>& oldIDs, const std::vector<uint32_t>& newIDs,
                                        int columns, double thumbHeight);
    // Applies a change of the cards to the open panel: the grid is frozen at its old size, the cards
    // travel and the panel resizes from its top-left corner together, then the panel glides to its
    // placed frame. Without a panel or cards only the mutation runs.
    void reflowPanel(const std::function<void()>& mutation);
    using ThumbnailsByWindowID = std::map<uint32_t, std::optional<QImage>>;
    void reflowPanelForClose(const std::vector<AXWindowInfo>& windows, const ThumbnailsByWindowID& thumbnails,
                             std::optional<uint32_t> preferred);
    void reflowPanelAfterBatchMinimize(const std::vector<AXWindowInfo>& windows,
                                       const ThumbnailsByWindowID& thumbnails, std::optional<uint32_t> preferred);
    void reflowPanelAfterActionRepull(const std::vector<AXWindowInfo>& windows,
                                      const ThumbnailsByWindowID& thumbnails, std::optional<uint32_t> preferred);
    // The added cards go after the current ones (a number already shown is skipped), without pictures.
    void reflowPanelAfterRepullOpen(const std::vector<AXWindowInfo>& added);
    void reflowPanelAfterDeadCardRemoval(const std::function<void()>& mutation);
    // While a panel is open with a valid selection: the title settings take effect.
    void reflowPanelForTitleSettings();
    void reflowPanelAfterLiveRefresh(const std::vector<AXWindowInfo>& cards, const ThumbnailsByWindowID& thumbnails,
                                     std::optional<uint32_t> selectedWindowID);
    // Ends the reflow of that generation (a stale one does nothing, the completion neither).
    void finishLayoutFollow(int generation, std::function<void()> completion = {});

    // --- The close batch's shrink, which freezes the same layout ---
    // The layout freezes at the panel's frame (else the frame of `oldIDs` cards); the cascade starts
    // from `oldIDs` unless the page turned. The grid of that frozen layout.
    SwitcherGridMetrics freezeLayoutForCloseShrink(const std::vector<uint32_t>& oldIDs, bool pageTurned);
    // The cards' reflow duration from the shrink's start to newIDs.
    double closeShrinkReflowDuration(const std::vector<uint32_t>& newIDs, int columns) const;
    void setShrinkTiming(double total, std::optional<double> cascadeStep);
    // The selection follows the layout from now on; the generation of that follow.
    int beginLayoutFollow();
    void setLayoutFollowing(bool follows) { selectionFollowsLayout = follows; }
    void forgetShrinkStart() { shrinkStartWindowIDs.reset(); }
    // The session ended: the frozen layout goes and a follow still running becomes stale.
    void endForSessionClose();

    // --- Card replacement (PanelReflow+CardReplacement) ---
    // New cards (a repeated window number keeps its first card), their thumbnails by window number,
    // the selection on the preferred window when present, else clamped to the last card.
    void replaceCards(const std::vector<AXWindowInfo>& windows, const ThumbnailsByWindowID& thumbnails,
                      std::optional<uint32_t> preferred);
    void replaceCardsAfterBatchMinimize(const std::vector<AXWindowInfo>& windows,
                                        const ThumbnailsByWindowID& thumbnails, std::optional<uint32_t> preferred);
    void replaceCardsAfterClose(const std::vector<AXWindowInfo>& windows, const ThumbnailsByWindowID& thumbnails,
                                std::optional<uint32_t> preferred);
    // An empty list closes the session; else the cards replace the open panel's, keeping thumbnails
    // and the selection by window number, reflowed when the order changed; new cards are captured.
    void refreshOpenPanelCards(const std::vector<AXWindowInfo>& cards);
    // Each window number once, its first card kept, in order: thumbnails pair with cards by window
    // number, so no number may stand for two cards.
    static std::vector<AXWindowInfo> distinctCards(const std::vector<AXWindowInfo>& cards);
    static std::vector<uint32_t> windowIDs(const std::vector<AXWindowInfo>& cards);
    // The current cards' thumbnails by window number (the first card of a number wins).
    ThumbnailsByWindowID currentThumbnailsByWindowID() const;
    // The window numbers that have a picture: a card listed without one still needs its capture.
    static std::set<uint32_t> windowIDsWithThumbnail(const ThumbnailsByWindowID& thumbnails);
    // The window number of the highlighted card, when the index is in range.
    std::optional<uint32_t> selectedWindowID() const;
    // The session's refreshed line: what changed from `before` to the cards now.
    void traceRefresh(const QString& cause, const std::vector<uint32_t>& before, bool reflow);

    // --- Test hooks ---
    // The frozen layout set as a close would set it, for tests, the scenario runner and the tour.
    PanelReflowState& stateForTesting() { return *this; }

private:
    using Weak = std::weak_ptr<PanelReflow*>;
    static PanelReflow* alive(const Weak& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    OpenSession& session;
    PanelReflowHost& host;
    // Delayed steps hold the part weakly through this.
    std::shared_ptr<PanelReflow*> self;
};

} // namespace velmor
