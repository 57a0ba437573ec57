// The switcher's side of its close pipeline: the link the close batch is given when it is made,
// which answers for the open session's cards, the panel and the reflow's frozen layout, and re-reads
// the cards once a batch landed.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Screen.h"
#include "switcher-views/SwitcherGridMetrics.h"
#include "switcher-views/SwitcherPageLayout.h"
#include "switcher/LiveThumbnails.h"

#include "switcher/LoadedWindows.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/ThumbnailCapture.h"

#include "switcher-views/SwitcherPanel.h"
#include "switcher/AllAppsAggregator.h"
#include "switcher/CloseBatch.h"
#include "switcher/CloseBatchHost.h"
#include "switcher/PanelReflow.h"
#include "switcher/PanelWindows.h"
#include "switcher/WindowCloser.h"
#include "switcher/WindowInventory.h"

namespace velmor {

// Lets CloseBatch work against the CloseBatchHost interface while the switcher's parts keep the
// real state. Calls go straight to the session, the panel or the reflow, and nothing is cached
// here, so answers reflect the moment of the call. The one longer path is the re-read after a
// batch, whose late answers come back through weak pointers and are checked on main.
// makeCloseBatch builds the link first and the batch on top of it, and the accessors at the end
// rely on that having happened.
class AppWindowSwitcher::Parts::CloseBatchLink final : public CloseBatchHost {
public:
    explicit CloseBatchLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- The open session's cards ---
    bool hasPanel() const override { return s.switcherWindow() != nullptr; }
    // Returned by reference, so this is the session's own list and not a snapshot. Take the IDs
    // first to compare before and after a refresh, as refreshCards does.
    const std::vector<AXWindowInfo>& cards() const override { return s.session().cards(); }
    const std::vector<std::optional<QImage>>& thumbnails() const override { return s.session().thumbnails(); }
    int selectedIndex() const override { return s.session().selectedIndex(); }
    std::optional<uint32_t> selectedWindowID() const override { return s.panelReflow().selectedWindowID(); }
    std::optional<size_t> cardIndex(uint32_t wid) const override { return s.session().cardIndex(wid); }
    void setSelectedIndex(int index) override { s.session().select(index); }
    // Cards, thumbnails and selection are replaced in one call, because thumbnails and the
    // selected index refer to cards by position.
    void replaceCards(std::vector<AXWindowInfo> cards, std::vector<std::optional<QImage>> thumbnails,
                      int selectedIndex) override
    {
        s.session().replaceCards(std::move(cards), std::move(thumbnails), selectedIndex);
    }
    void closeSwitcher() override { s.closeSwitcher(); }
    // The re-read of the cards once a batch landed: the cards the batch kept, else a fresh inventory
    // of all apps or of the session's app, which replaces the cards once no close is queued.
    void repullCardsAfterCloseBatch(const std::optional<std::vector<AXWindowInfo>>& kept) override
    {
        // Cards kept by the batch are applied at once, without a queue hop or a session check.
        if (kept) {
            refreshCards(s, *kept);
            return;
        }
        // Taken before the request starts, so an answer that arrives in a later session can be
        // recognized and dropped.
        const int generation = s.session().generation();
        if (s.session().isGlobal()) {
            s.allApps().startAllAppsInventory(generation, false, [weak = s.weakSelf(), generation](std::optional<std::vector<AXWindowInfo>> cards) {
                if (alive(weak)) refreshCardsWhenIdle(weak, generation, std::move(cards));
            });
            return;
        }
        // A session with no app has nothing to read, and its cards stay as they are.
        if (!s.session().app()) return;
        s.windowInventory().loadAppWindows(
            WindowLoadUse::loadAppWindowsAfterClose, generation, *s.session().app(), false, nullptr,
            [weak = s.weakSelf(), generation](const LoadedWindows& record) {
                if (alive(weak))
                    refreshCardsWhenIdle(weak, generation,
                                         record.isAuthoritative ? std::optional(record.cards) : std::nullopt);
            });
    }
    void resumeLiveThumbnailsAfterCloseBatch() override { s.liveThumbnails().resumeAfterCloseBatch(); }
    void captureMissingThumbnails(const std::set<uint32_t>& knownWindowIDs) override
    {
        s.thumbnailCapture().captureMissingThumbnails(knownWindowIDs);
    }

    // --- The panel ---
    void reloadSwitcherContent(bool animated) override { s.panelContent().reloadSwitcherContent(animated); }
    void updatePageDots() override { s.panelWindows().updatePageDots(); }
    SwitcherPageLayout pageLayout() const override { return s.panelWindows().pageLayout(); }
    // Empty without a panel, so the batch can tell a missing panel from one with an empty frame.
    std::optional<platform::ScreenRect> panelFrame() const override
    {
        if (!s.switcherWindow()) return std::nullopt;
        return s.switcherWindow()->window().frame();
    }
    std::optional<screens::Screen> panelScreen() const override
    {
        if (!s.switcherWindow()) return std::nullopt;
        return s.switcherWindow()->window().screen();
    }
    // Frames are looked up by card position, not window ID, so an index is only good for the
    // current order of the cards. A card without a recorded frame gives an empty result.
    std::optional<QRectF> cardFrame(int index) const override
    {
        const auto it = s.session().cardFrames().find(index);
        if (it == s.session().cardFrames().end()) return std::nullopt;
        return it->second;
    }
    platform::ServerRect selectedThumbScreenRect() const override { return s.session().selectedCardRect(); }
    double thumbHeight() const override { return s.session().thumbHeight(); }
    // Builds the content through the panel's own view, so a picture of the card matches what the
    // panel would show.
    SwitcherCardContent cardContent(int index, screens::Appearance scheme) override
    {
        return s.panelContent().makeSwitcherView(false).cardContent(index, scheme);
    }
    std::optional<QImage> liveFrame(uint32_t wid) const override { return s.liveThumbnails().frames()->frame(wid); }

    // --- The frozen layout of the shrink ---
    platform::ScreenRect switcherPanelFrame(int count) const override
    {
        return s.panelWindows().switcherPanelFrame(count, s.session().thumbHeight());
    }
    double panelResizeDuration(double dx, double dy) const override
    {
        return PanelWindows::panelResizeDuration(dx, dy);
    }
    SwitcherGridMetrics freezeLayoutForCloseShrink(const std::vector<uint32_t>& oldIDs, bool pageTurned) override
    {
        return s.panelReflow().freezeLayoutForCloseShrink(oldIDs, pageTurned);
    }
    double closeShrinkReflowDuration(const std::vector<uint32_t>& newIDs, int columns) const override
    {
        return s.panelReflow().closeShrinkReflowDuration(newIDs, columns);
    }
    void setShrinkTiming(double total, std::optional<double> cascadeStep) override
    {
        s.panelReflow().setShrinkTiming(total, cascadeStep);
    }
    // The returned number belongs to this layout follow and is what finishLayoutFollow expects
    // back. Compare it with layoutFollowGeneration to see whether another follow has begun since.
    int beginLayoutFollow() override { return s.panelReflow().beginLayoutFollow(); }
    int layoutFollowGeneration() const override { return s.panelReflow().state().selectionRevealGeneration; }
    bool isLayoutFollowing() const override { return s.panelReflow().state().selectionFollowsLayout; }
    void setLayoutFollowing(bool follows) override { s.panelReflow().setLayoutFollowing(follows); }
    void forgetShrinkStart() override { s.panelReflow().forgetShrinkStart(); }
    void applyPanelFrame(bool animated, std::optional<double> duration, std::function<void()> completion) override
    {
        s.panelWindows().applyPanelFrame(animated, duration, std::move(completion));
    }
    void applyPanelFrameForShrink(std::optional<double> duration, std::function<void()> completion) override
    {
        s.panelWindows().applyPanelFrameForShrink(duration, std::move(completion));
    }
    void finishLayoutFollow(int generation, std::function<void()> completion) override
    {
        s.panelReflow().finishLayoutFollow(generation, std::move(completion));
    }

private:
    // Reads the IDs before the refresh, since the list changes under it, and traces whether they
    // differ. Going from [4, 7, 9] to [4, 9] counts as a change, and so does a new order of the
    // same windows.
    static void refreshCards(AppWindowSwitcher& s, const std::vector<AXWindowInfo>& cards)
    {
        const std::vector<uint32_t> before = PanelReflow::windowIDs(s.session().cards());
        s.panelReflow().refreshOpenPanelCards(cards);
        s.panelReflow().traceRefresh(QStringLiteral("closeBatch"), before,
                                     PanelReflow::windowIDs(s.session().cards()) != before);
    }
    // On main, while the session is the same and no close is queued.
    static void refreshCardsWhenIdle(const std::weak_ptr<AppWindowSwitcher*>& weak, int generation,
                                     std::optional<std::vector<AXWindowInfo>> cards)
    {
        dispatch::main().async([weak, generation, cards = std::move(cards)] {
            AppWindowSwitcher* s = alive(weak);
            // All conditions are tested inside the block, because the session can change or a
            // close be queued while it waits on the main queue.
            if (!s || s->session().generation() != generation || !s->closeBatch().state().closeQueue.empty() || !cards)
                return;
            refreshCards(*s, *cards);
        });
    }

    // A plain reference, so the link must not outlive its switcher. Callbacks that may run later
    // capture weakSelf() instead of using it.
    AppWindowSwitcher& s;
};

// windowCloserPart must exist before this runs, as it is dereferenced here. The link is made first
// because the batch is built with a reference to it.
void AppWindowSwitcher::Parts::makeCloseBatch(AppWindowSwitcher& s)
{
    closeBatchLink = std::make_shared<CloseBatchLink>(s);
    closeBatchPart = std::make_shared<CloseBatch>(*closeBatchLink, *windowCloserPart);
}

// There is no null test, so neither accessor may be used before makeCloseBatch has run. The two
// queries below depend on it as well.
CloseBatch& AppWindowSwitcher::closeBatch() { return *parts->closeBatchPart; }
const CloseBatch& AppWindowSwitcher::closeBatch() const { return *parts->closeBatchPart; }

bool AppWindowSwitcher::isCloseWorkInFlight() const { return closeBatch().isCloseWorkInFlight(); }

std::set<uint32_t> AppWindowSwitcher::closingWindowIDs() const { return closeBatch().closingWindowIDs(); }

} // namespace velmor
