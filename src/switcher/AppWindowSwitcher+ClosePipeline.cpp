// The switcher's side of its close pipeline: the link the close batch is given when it is made,
// which answers for the open session's cards, the panel and the reflow's frozen layout, and the
// re-read of the cards once a batch landed.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "switcher/LiveThumbnails.h"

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

class AppWindowSwitcher::Parts::CloseBatchLink final : public CloseBatchHost {
public:
    explicit CloseBatchLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- The open session's cards ---
    bool hasPanel() const override { return s.switcherWindow() != nullptr; }
    const std::vector<AXWindowInfo>& cards() const override { return s.session().cards(); }
    const std::vector<std::optional<QImage>>& thumbnails() const override { return s.session().thumbnails(); }
    int selectedIndex() const override { return s.session().selectedIndex(); }
    std::optional<uint32_t> selectedWindowID() const override { return s.panelReflow().selectedWindowID(); }
    std::optional<size_t> cardIndex(uint32_t wid) const override { return s.session().cardIndex(wid); }
    void setSelectedIndex(int index) override { s.session().select(index); }
    void replaceCards(std::vector<AXWindowInfo> cards, std::vector<std::optional<QImage>> thumbnails,
                      int selectedIndex) override
    {
        s.session().replaceCards(std::move(cards), std::move(thumbnails), selectedIndex);
    }
    void closeSwitcher() override { s.closeSwitcher(); }
    void repullCardsAfterCloseBatch(const std::optional<std::vector<AXWindowInfo>>& kept) override
    {
        s.repullCardsAfterCloseBatch(kept);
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
    std::optional<QRectF> cardFrame(int index) const override
    {
        const auto it = s.session().cardFrames().find(index);
        if (it == s.session().cardFrames().end()) return std::nullopt;
        return it->second;
    }
    platform::ServerRect selectedThumbScreenRect() const override { return s.session().selectedCardRect(); }
    double thumbHeight() const override { return s.session().thumbHeight(); }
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
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makeCloseBatch(AppWindowSwitcher& s)
{
    closeBatchLink = std::make_shared<CloseBatchLink>(s);
    closeBatchPart = std::make_shared<CloseBatch>(*closeBatchLink, *windowCloserPart);
}

CloseBatch& AppWindowSwitcher::closeBatch() { return *parts->closeBatchPart; }
const CloseBatch& AppWindowSwitcher::closeBatch() const { return *parts->closeBatchPart; }

bool AppWindowSwitcher::isCloseWorkInFlight() const { return closeBatch().isCloseWorkInFlight(); }

std::set<uint32_t> AppWindowSwitcher::closingWindowIDs() const { return closeBatch().closingWindowIDs(); }

// --- The re-read of the cards after a batch ---

void AppWindowSwitcher::repullCardsAfterCloseBatch(const std::optional<std::vector<AXWindowInfo>>& kept)
{
    if (kept) {
        const std::vector<uint32_t> before = PanelReflow::windowIDs(session().cards());
        panelReflow().refreshOpenPanelCards(*kept);
        panelReflow().traceRefresh(QStringLiteral("closeBatch"), before,
                                   PanelReflow::windowIDs(session().cards()) != before);
        return;
    }
    const int generation = session().generation();
    if (session().isGlobal()) {
        allApps().startAllAppsInventory(generation, false, [weak = weakSelf(), generation](std::optional<std::vector<AXWindowInfo>> cards) {
            if (AppWindowSwitcher* s = alive(weak)) s->refreshOpenPanelCardsIfIdle(cards, generation);
        });
        return;
    }
    if (session().app()) loadAppWindowsAfterClose(*session().app(), generation);
}

void AppWindowSwitcher::loadAppWindowsAfterClose(const workspace::RunningApplication& app, int generation)
{
    windowInventory().loadAppWindows(
        WindowLoadUse::loadAppWindowsAfterClose, generation, app, false, nullptr,
        [weak = weakSelf(), generation](const LoadedWindows& record) {
            if (AppWindowSwitcher* s = alive(weak)) s->refreshOpenPanelCardsOnMain(record, generation);
        });
}

void AppWindowSwitcher::refreshOpenPanelCardsIfIdle(const std::optional<std::vector<AXWindowInfo>>& cards, int generation)
{
    dispatch::main().async([weak = weakSelf(), cards, generation] {
        AppWindowSwitcher* s = alive(weak);
        if (!s || s->session().generation() != generation || !s->closeBatch().state().closeQueue.empty() || !cards) return;
        const std::vector<uint32_t> before = PanelReflow::windowIDs(s->session().cards());
        s->panelReflow().refreshOpenPanelCards(*cards);
        s->panelReflow().traceRefresh(QStringLiteral("closeBatch"), before,
                                      PanelReflow::windowIDs(s->session().cards()) != before);
    });
}

void AppWindowSwitcher::refreshOpenPanelCardsOnMain(const LoadedWindows& record, int generation)
{
    dispatch::main().async([weak = weakSelf(), record, generation] {
        AppWindowSwitcher* s = alive(weak);
        if (!s || s->session().generation() != generation || !s->closeBatch().state().closeQueue.empty() ||
            !record.isAuthoritative)
            return;
        const std::vector<uint32_t> before = PanelReflow::windowIDs(s->session().cards());
        s->panelReflow().refreshOpenPanelCards(record.cards);
        s->panelReflow().traceRefresh(QStringLiteral("closeBatch"), before,
                                      PanelReflow::windowIDs(s->session().cards()) != before);
    });
}

} // namespace velmor
