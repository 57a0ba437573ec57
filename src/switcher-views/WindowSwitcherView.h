#pragma once
// What the switcher panel shows, as one value: the session builds a fresh one after every change of
// cards, selection, thumbnails or close state and hands it to the panel's hosting view
// (WindowSwitcherHostingView), which keeps the view's own state across these rebuilds. Nothing in
// it links back to the session; what the view reports goes through the callbacks.
//
// The value holds the inputs and the pure arithmetic of the grid (columns, rows, pages, slots, card
// values, colours); the hosting view holds the state and the animations.

#include "model/AXWindowInfo.h"
#include "platform/screens/Appearance.h"
#include "switcher-views/CardReflowDiff.h"
#include "switcher-views/SwitcherCardContent.h"
#include "switcher-views/SwitcherSelectionFrame.h"
#include "ui-kit/Color.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmor {

class LiveThumbnailFrameStore;

struct WindowSwitcherView {
    // The 43 inputs, in their order.
    std::vector<AXWindowInfo> windows;
    std::vector<std::optional<QImage>> thumbnails;
    std::shared_ptr<LiveThumbnailFrameStore> liveThumbnailFrames;
    int selectedIndex = 0;
    double thumbWidth = 224;
    double thumbHeight = 165;
    double titleHeight = 24;
    double titleSideInset = 10;
    double pad = 26;
    bool glassEnabled = true;
    bool glassHighTransparency = false;
    double panelTopInset = 24;
    double panelBottomInset = 16;
    double floatCardTopInset = 16.5;
    std::set<uint32_t> hiddenThumbnailWindowIDs;
    std::set<uint32_t> hiddenSelectionWindowIDs;
    bool pinSelectionScroll = false;
    bool selectionFollowsLayout = false;
    bool suppressSelectionSlide = false;
    std::optional<double> frozenColumnLayoutWidth;
    std::optional<double> frozenContentHeight;
    std::optional<std::vector<uint32_t>> shrinkStartWindowIDs;
    double panelShrinkDuration = 0.196;
    std::optional<double> cascadeStep;
    int maxColumns = 5;
    QString pageAnimation = QStringLiteral("horizontal");
    int initialPage = 0;
    std::optional<int> forcedTopRow;
    std::optional<int> closePageTurnRequestID;
    std::optional<int> landingPruneTopRow;
    bool manualNavForward = true;
    std::function<void(int index)> onWindowTap;
    std::function<void(const QRectF& frame)> onSelectedThumbFrame;
    std::function<void(const std::map<int, QRectF>& frames)> onCardFrames; // empty: not asked for
    std::function<bool(int requestID)> onPinnedPageTurnStarted;
    std::function<void(int requestID, std::pair<int, int> rows)> onPinnedPageTurnLanded; // (before, after)
    std::optional<Color> customTitleColor;
    std::optional<Color> customSelectionColor;
    bool showStatusIcons = true;
    QString titleStyle = QStringLiteral("scroll");
    double titleFontSize = 18;
    double titleScrollSpeed = 40;
    QString imageFit = QStringLiteral("fill");

    // Derived geometry: slots of cardWidth × cardHeight, 16 apart, inset by pad − 4 at the sides and
    // panelTopInset at the top.
    static constexpr double kCardSpacing = 16;
    static constexpr double kCornerRadius = 22;
    double cardWidth() const { return thumbWidth + 20; }
    double cardHeight() const;
    double rowPitch() const { return cardHeight() + kCardSpacing; }
    double columnPitch() const { return cardWidth() + kCardSpacing; }
    double sideInset() const { return pad - 4; }

    // The grid's slot order: the order a reflow shows (`pendingShrinkFrom`, else the start order),
    // else the cards' window numbers.
    std::vector<uint32_t> layoutWindowIDs(const std::optional<std::vector<uint32_t>>& pendingShrinkFrom) const;
    std::vector<uint32_t> windowIDs() const;
    // Columns for `slotTotal` slots in a width (frozenColumnLayoutWidth takes its place when set); a
    // width of 0 or less allows maxColumns.
    int columns(double width, int slotTotal) const;
    // Rows per page in a panel height, at least 1.
    int visibleRowCount(double height) const;
    static int pageCount(int columns, int rows, int slotTotal);
    // The page of selectedIndex; none when the index is outside the slots.
    std::optional<int> selectionPage(int columns, int rows, int slotTotal) const;
    // Consecutive runs of `columns` indices of 0..<count, the last one shorter.
    struct IndexRange {
        int begin = 0;
        int end = 0;
        bool operator==(const IndexRange&) const = default;
    };
    static std::vector<IndexRange> rowRanges(int count, int columns);
    // Height of a page of `rows` rows.
    double pageHeight(int rows) const;
    // A page-turn's duration for `rows` rows per page: 0.11 s a row, from 0.22 to 0.4 s.
    static double pageTurnDuration(int rows);
    // The cascade of a reflow from the start order (or the current one) to the cards' order; no
    // ranks without a positive cascadeStep.
    CardReflowDiff reflowRanks() const;

    // A card's title as shown: its window's title, or the localised placeholder for an empty one.
    QString displayTitle(int index) const;
    QColor resolvedTitleColor(screens::Appearance colorScheme) const;

    // The card value of a window, as the grid shows it in a colour scheme.
    SwitcherCardContent cardContent(int index, screens::Appearance colorScheme) const;
    // The highlight behind the selected card: the custom selection colour, else the theme's.
    SwitcherSelectionFrame selectionFrame(QSizeF size, screens::Appearance colorScheme) const;
};

} // namespace velmor
