#pragma once
#include "model/AXWindowInfo.h"
#include "platform/Geometry.h"
#include "platform/screens/Appearance.h"
#include "platform/screens/Screen.h"
#include "switcher-views/SwitcherCardContent.h"
#include "switcher-views/SwitcherGridMetrics.h"
#include "switcher-views/SwitcherPageLayout.h"

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace velmor {

// What the close batch asks of the rest of the switcher: the open session's cards and selection,
// the panel it draws them on and the reflow's frozen layout while the batch shrinks the panel (the
// closes of single windows it waits for come from the window closer, through WindowCloses). Given
// to the batch when it is made; the switcher implements it and outlives the batch. Main thread.
class CloseBatchHost {
public:
    virtual ~CloseBatchHost() = default;

    // --- The open session's cards ---
    virtual bool hasPanel() const = 0;
    virtual const std::vector<AXWindowInfo>& cards() const = 0;
    virtual const std::vector<std::optional<QImage>>& thumbnails() const = 0; // same order
    virtual int selectedIndex() const = 0;
    virtual std::optional<uint32_t> selectedWindowID() const = 0;
    virtual std::optional<size_t> cardIndex(uint32_t wid) const = 0;
    virtual void setSelectedIndex(int index) = 0;
    // The cards, their pictures and the selection change at once, without a reload.
    virtual void replaceCards(std::vector<AXWindowInfo> cards, std::vector<std::optional<QImage>> thumbnails,
                              int selectedIndex) = 0;
    virtual void closeSwitcher() = 0;
    // After the batch landed: the cards are read again (kept: a fresh inventory taken meanwhile),
    // and the live thumbnails held back for it resume.
    virtual void repullCardsAfterCloseBatch(const std::optional<std::vector<AXWindowInfo>>& kept) = 0;
    virtual void resumeLiveThumbnailsAfterCloseBatch() = 0;
    virtual void captureMissingThumbnails(const std::set<uint32_t>& knownWindowIDs) = 0;

    // --- The panel ---
    virtual void reloadSwitcherContent(bool animated) = 0;
    virtual void updatePageDots() = 0;
    virtual SwitcherPageLayout pageLayout() const = 0;
    virtual std::optional<platform::ScreenRect> panelFrame() const = 0;
    virtual std::optional<screens::Screen> panelScreen() const = 0;
    // The card's frame in the panel's content as the panel reported it.
    virtual std::optional<QRectF> cardFrame(int index) const = 0;
    virtual platform::ServerRect selectedThumbScreenRect() const = 0;
    virtual double thumbHeight() const = 0;
    // The card as the session's view builds it.
    virtual SwitcherCardContent cardContent(int index, screens::Appearance scheme) = 0;
    // The newest frame of the window's live thumbnail.
    virtual std::optional<QImage> liveFrame(uint32_t wid) const = 0;

    // --- The frozen layout of the shrink ---
    virtual platform::ScreenRect switcherPanelFrame(int count) const = 0;
    virtual double panelResizeDuration(double dx, double dy) const = 0;
    // The layout freezes at the panel's frame over `oldIDs` cards (the cascade starts from them
    // unless the page turned); the grid of that frozen layout.
    virtual SwitcherGridMetrics freezeLayoutForCloseShrink(const std::vector<uint32_t>& oldIDs, bool pageTurned) = 0;
    // The cards' reflow duration from the shrink's start to newIDs.
    virtual double closeShrinkReflowDuration(const std::vector<uint32_t>& newIDs, int columns) const = 0;
    virtual void setShrinkTiming(double total, std::optional<double> cascadeStep) = 0;
    // The selection follows the layout from now on; the generation of that follow.
    virtual int beginLayoutFollow() = 0;
    virtual int layoutFollowGeneration() const = 0;
    virtual bool isLayoutFollowing() const = 0;
    virtual void setLayoutFollowing(bool follows) = 0;
    virtual void forgetShrinkStart() = 0;
    virtual void applyPanelFrame(bool animated, std::optional<double> duration, std::function<void()> completion) = 0;
    virtual void applyPanelFrameForShrink(std::optional<double> duration, std::function<void()> completion) = 0;
    virtual void finishLayoutFollow(int generation, std::function<void()> completion) = 0;
};

} // namespace velmor
