#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher-views/WindowSwitcherView.h"

#include "support/SimEnvironment.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

std::vector<AXWindowInfo> cards(int n)
{
    std::vector<AXWindowInfo> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[static_cast<size_t>(i)].windowID = static_cast<uint32_t>(100 + i);
        out[static_cast<size_t>(i)].title = QStringLiteral("Window %1").arg(i);
    }
    return out;
}

TEST(WindowSwitcherViewTest, ColumnsAndRowsFollowTheWidthTheFrozenWidthAndTheHeight)
{
    struct Case {
        const char* what;
        int count;
        double width;
        std::optional<double> frozen;
        int columns;
    };
    const Case cases[] = {
        {"four cards in 1000 points", 4, 1000, std::nullopt, 3},
        {"nine cards in 1000 points", 9, 1000, std::nullopt, 3},
        {"nine cards in 1500 points", 9, 1500, std::nullopt, 5},
        {"a frozen width of 600 wins", 9, 1500, 600.0, 2},
        {"no width: at most five", 9, 0, std::nullopt, 5},
        {"no cards", 0, 1500, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowSwitcherView view;
        view.windows = cards(c.count);
        view.frozenColumnLayoutWidth = c.frozen;
        EXPECT_EQ(view.columns(c.width), c.columns);
    }
    WindowSwitcherView view;
    EXPECT_EQ(view.cardHeight(), 225);
    EXPECT_EQ(view.visibleRowCount(700), 2);
    EXPECT_EQ(view.visibleRowCount(10), 1);
    view.titleStyle = QStringLiteral("float");
    view.panelBottomInset = 24;
    EXPECT_EQ(view.cardHeight(), 201);
    EXPECT_EQ(view.visibleRowCount(700), 3);
}

class WindowSwitcherHostingViewTest : public test::SimTest {
protected:
    void SetUp() override { test::ensureQtApplication(); }
};

TEST_F(WindowSwitcherHostingViewTest, ReportsTheShownPagesFramesAndTheSelectedOneAndTapsByIndex)
{
    std::vector<std::map<int, QRectF>> reports;
    std::vector<QRectF> selected;
    std::vector<int> taps;
    WindowSwitcherView view;
    view.windows = cards(16);
    view.selectedIndex = 2;
    view.onCardFrames = [&](const std::map<int, QRectF>& f) { reports.push_back(f); };
    view.onSelectedThumbFrame = [&](const QRectF& f) { selected.push_back(f); };
    view.onWindowTap = [&](int i) { taps.push_back(i); };

    WindowSwitcherHostingView host(view);
    host.resize(1328, 753); // five columns, three rows of a page
    host.setRootView(view);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].size(), 15u);
    EXPECT_EQ(reports[0].at(0), QRectF(22, 24, 244, 225));
    EXPECT_EQ(reports[0].at(7), QRectF(22 + 2 * 260, 24 + 241, 244, 225));
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], reports[0].at(2));

    // The same value again reports nothing; the selection on the second page turns the page.
    host.setRootView(view);
    EXPECT_EQ(reports.size(), 1u);
    view.selectedIndex = 15;
    host.setRootView(view);
    EXPECT_EQ(host.displayPage, 1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].size(), 1u);
    EXPECT_EQ(reports[1].at(15), QRectF(22, 24, 244, 225));
    EXPECT_EQ(selected.back(), reports[1].at(15));

    EXPECT_TRUE(host.tap(QPointF(100, 100)));
    EXPECT_FALSE(host.tap(QPointF(600, 100)));
    EXPECT_EQ(taps, std::vector<int>{15});
}

TEST_F(WindowSwitcherHostingViewTest, AnEmptyTitleShowsThePlaceholderAndAnUnaskedFrameReportIsFine)
{
    WindowSwitcherView view;
    view.windows = cards(2);
    view.windows[1].title.clear();
    EXPECT_EQ(view.displayTitle(0), QStringLiteral("Window 0"));
    EXPECT_EQ(view.displayTitle(1), QStringLiteral("(无标题窗口)"));
    WindowSwitcherHostingView host(view);
    host.resize(600, 300);
    host.setRootView(view);
    EXPECT_EQ(host.globalCardFrames.size(), 2u);
    const QImage picture = host.grab().toImage();
    EXPECT_EQ(picture.size(), QSize(600, 300));
}

} // namespace
} // namespace velmor
