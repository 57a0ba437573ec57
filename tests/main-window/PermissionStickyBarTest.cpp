#include "MainViewFixture.h"

#include "main-window/PermissionStickyBar.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/sim/CaptureAccessBackend.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using P = AppPermission;

class PermissionStickyBarTest : public MainViewTest {
protected:
    void SetUp() override
    {
        sim.setTrusted(false);
        sim.setScreenRecording(false);
        sim.setLoginItemStatus(system::LoginItemStatus::notRegistered);
        MainViewTest::SetUp();
    }
    PermissionStickyBar& bar() { return view->permissionBar(); }
    void becomeActive()
    {
        notifications::defaultCenter().post(notifications::kApplicationDidBecomeActive);
        env.settle();
    }
};

TEST_F(PermissionStickyBarTest, HintListsWhatIsMissingWhenBuiltAndRefreshesOnActivation)
{
    EXPECT_THAT(bar().permissions(), ElementsAre(P::launchAtLogin, P::screenRecording, P::accessibility));
    EXPECT_THAT(bar().missing(), ElementsAre(P::launchAtLogin, P::screenRecording, P::accessibility));
    EXPECT_DOUBLE_EQ(bar().frame().width(), 420);
    // Lines in list order, one divider between neighbours.
    const QRectF login = *bar().buttonFrame(P::launchAtLogin);
    const QRectF screen = *bar().buttonFrame(P::screenRecording);
    EXPECT_LT(login.top(), screen.top());
    EXPECT_EQ(PermissionStickyBar::buttonTitle(P::launchAtLogin), QStringLiteral("开启"));
    EXPECT_EQ(PermissionStickyBar::buttonTitle(P::accessibility), QStringLiteral("前往设置"));

    // Granted elsewhere: nothing changes until we become active again.
    sim.setScreenRecording(true);
    env.settle();
    EXPECT_EQ(bar().missing().size(), 3u);
    becomeActive();
    EXPECT_THAT(bar().missing(), ElementsAre(P::launchAtLogin, P::accessibility));
    EXPECT_FALSE(bar().buttonFrame(P::screenRecording));

    sim.setTrusted(true);
    sim.setLoginItemStatus(system::LoginItemStatus::enabled);
    const double dockTop = view->dock().frame().top();
    becomeActive();
    EXPECT_TRUE(bar().missing().empty());
    EXPECT_DOUBLE_EQ(bar().frame().height(), 0);
    // The dock moves up into the middle when the strip goes.
    EXPECT_LT(view->dock().frame().top(), dockTop);
}

// A hint that wraps reads from the view's leading edge: in Arabic each line of the login hint ends
// at the right, next to the warning sign, and mixed runs ("Velmor" inside Arabic) keep the sentence's
// order.
TEST_F(PermissionStickyBarTest, TheHintsLinesAreFlushWithTheLeadingEdgeInEitherDirection)
{
    struct Case {
        AppLanguage language;
        bool rightToLeft;
    };
    for (const Case& c : {Case{AppLanguage::en, false}, Case{AppLanguage::ar, true}}) {
        SCOPED_TRACE(int(c.language));
        LocalizationObserver::setLanguage(c.language);
        env.settle();
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        view->render(&image);
        // The lines' texts lie between the buttons and the warning signs.
        const QRectF button = *bar().buttonFrame(P::launchAtLogin);
        const QRectF strip = bar().frame();
        const int textLeft = c.rightToLeft ? int(button.right()) + 4 : int(strip.left()) + 36;
        const int textRight = c.rightToLeft ? int(strip.right()) - 36 : int(button.left()) - 4;
        // Each line of dark ink (rows of ink between blank rows): where it starts and ends.
        std::vector<std::pair<int, int>> lines;
        bool inLine = false;
        for (int y = int(strip.top()); y < int(strip.bottom()); ++y) {
            int first = -1, last = -1;
            for (int x = textLeft; x < textRight; ++x)
                if (qGray(image.pixel(x, y)) < 110) {
                    if (first < 0) first = x;
                    last = x;
                }
            if (first < 0) {
                inLine = false;
                continue;
            }
            if (!inLine) lines.emplace_back(first, last);
            inLine = true;
            lines.back() = {std::min(lines.back().first, first), std::max(lines.back().second, last)};
        }
        ASSERT_GE(lines.size(), 2u);
        const auto leading = [&c](std::pair<int, int> line) { return c.rightToLeft ? line.second : line.first; };
        const auto trailingGap = [&](std::pair<int, int> line) {
            return c.rightToLeft ? line.first - textLeft : textRight - line.second;
        };
        // Every line starts at the leading edge; the short first one ends well before the trailing one.
        for (const auto& line : lines) EXPECT_NEAR(leading(line), leading(lines[0]), 2);
        EXPECT_GT(trailingGap(lines[0]), 40);
    }
    LocalizationObserver::setLanguage(AppLanguage::zhHans);
}

TEST_F(PermissionStickyBarTest, ButtonsRegisterTheLoginItemOrOpenTheirPanes)
{
    view->click(bar().buttonFrame(P::screenRecording)->center());
    view->click(bar().buttonFrame(P::accessibility)->center());
    EXPECT_THAT(sim.recorder().urlsOpened(),
                ElementsAre("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture",
                            "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    EXPECT_EQ(bar().missing().size(), 3u);

    // A failed registration leads to the login-items pane and leaves the line.
    sim.faults().add({.service = QStringLiteral("system"), .call = QStringLiteral("registerLoginItem"),
                      .answer = sim::FaultAnswer::of(platform::Value(QStringLiteral("Operation not permitted")))});
    view->click(bar().buttonFrame(P::launchAtLogin)->center());
    EXPECT_EQ(sim.recorder().urlsOpened().back(), QStringLiteral("x-apple.systempreferences:com.apple.LoginItems-Settings.extension"));
    EXPECT_EQ(bar().missing().size(), 3u);

    // A successful one removes the line at once.
    sim.faults().clear();
    view->click(bar().buttonFrame(P::launchAtLogin)->center());
    EXPECT_THAT(bar().missing(), ElementsAre(P::screenRecording, P::accessibility));
}

} // namespace
} // namespace velmor::test
