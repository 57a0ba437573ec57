#include "SwitcherPanelFixture.h"
#include "support/KeyNames.h"

#include "platform/ax/Accessibility.h"
#include "platform/sim/EventsBackend.h"
#include "platform/workspace/Workspace.h"
#include "split/RadialSplitSelection.h"
#include "split/SplitFrameAnimator.h"
#include "split/SplitLayoutSelection.h"
#include "split/SplitPreviewContainerView.h"
#include "split/SplitTrace.h"
#include "split/SwitcherRadialSplitPopup.h"
#include "split/SwitcherSplitLayoutPopup.h"
#include "switcher-views/SwitcherTheme.h"
#include "switcher/OpenSession.h"
#include "switcher/SplitController.h"
#include "switcher/TriggerKeys.h"
#include "ui-kit/TintAwareVisualEffectView.h"

#include <QPointer>

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using platform::ScreenRect;
using platform::ServerRect;

// Mail's windows 101 (free, 100,100 800×600), 102 (already the right half) and 103 on the one
// 1920 × 1080 display (visible frame 0,0,1920,1055 in screen coordinates), in a session opened with
// ⌘ held and confirmation on release; the split trace collected.
class SplitPopupTest : public SwitcherPanelFixture {
protected:
    SplitPopupTest()
    {
        sim.openWindow({.wid = 101, .pid = 501, .title = QStringLiteral("Inbox")});
        sim.openWindow({.wid = 102, .pid = 501, .title = QStringLiteral("Drafts"), .frame = {961, 25, 959, 1055}});
        sim.openWindow({.wid = 103, .pid = 501, .title = QStringLiteral("Sent")});
        env.settle();
        set("switcher.autoConfirmOnRelease", platform::Value(true));
        SplitTrace::shared().setSink([this](const QString& event, const platform::ValueDict&) { splitEvents.push_back(event); });
    }
    ~SplitPopupTest() override { SplitTrace::shared().setSink(nullptr); }

    AXWindowInfo card(uint32_t wid, bool withElement = true)
    {
        const sim::Window w = *sim.window(wid);
        AXWindowInfo c;
        c.windowID = wid;
        c.title = w.title;
        c.owner.pid = 501;
        if (withElement) c.window = ax::createWithRemoteToken(ax::remoteToken(501, w.elementId));
        // The bounds the window server lists, which the classification reads.
        c.cgWindowInfo = platform::ValueDict{
            {QStringLiteral("kCGWindowBounds"),
             platform::Value(platform::ValueDict{{QStringLiteral("X"), platform::Value(w.frame.x)},
                                                 {QStringLiteral("Y"), platform::Value(w.frame.y)},
                                                 {QStringLiteral("Width"), platform::Value(w.frame.width)},
                                                 {QStringLiteral("Height"), platform::Value(w.frame.height)}})}};
        return c;
    }

    void openOn(int index, bool withElement = true)
    {
        sim.events().setModifiers(events::kCommandFlag);
        s.openSwitcherSession(workspace::runningApplication(501), {card(101, withElement), card(102), card(103)}, kTab,
                              events::kCommandFlag);
        env.advance(0.5);
        s.session().select(index);
    }

    void release()
    {
        sim.events().releaseModifiers(events::kCommandFlag);
        env.advance(1.0);
    }

    // The pointer in screen coordinates (y up; the display is 1080 high).
    void pointAt(double x, double y) { sim.events().moveMouse({x, 1080 - y}); env.settle(); }

    std::vector<QString> splitEvents;
};

TEST_F(SplitPopupTest, TheClassicPopupOpensOnTheCardsLayoutFadesInAndCyclesWithItsPreview)
{
    openOn(1); // 102 is the right half
    s.split().handleSplitKey(false);
    ASSERT_TRUE(s.split().layoutPopupPanel() && s.split().layoutSelection());
    EXPECT_EQ(s.split().layoutSelection()->kind(), SplitLayoutKind::right);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 分屏弹窗默认高亮窗口当前档位 kind=right wid=102")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 分屏布局弹窗弹出 kind=right")));
    const screens::WindowState w = s.split().layoutPopupPanel()->state();
    EXPECT_EQ(w.level, 103);
    EXPECT_TRUE(w.hasShadow);
    EXPECT_TRUE(w.ignoresMouseEvents);
    EXPECT_EQ(w.collectionBehavior, 257u);
    EXPECT_EQ(w.frame.width, 246);
    EXPECT_EQ(w.frame.height, s.session().thumbHeight() + 62);
    EXPECT_LT(s.split().layoutPopupPanel()->alphaValue(), 1);
    EXPECT_FALSE(s.triggerKeys().triggerRepeatTimer() || s.triggerKeys().triggerInitialRepeatTimer());
    env.advance(0.12);
    EXPECT_EQ(s.split().layoutPopupPanel()->alphaValue(), 1);

    // The preview shows the right half 16 points larger, below the panel.
    ASSERT_TRUE(s.split().previewPanel());
    EXPECT_EQ(s.split().previewPanel()->state().level, 100);
    EXPECT_EQ(s.split().previewPanel()->frame(), (ScreenRect{945, -16, 991, 1087}));

    s.split().handleSplitKey(false);
    EXPECT_EQ(s.split().layoutSelection()->kind(), SplitLayoutKind::top);
    env.advance(0.25);
    EXPECT_EQ(s.split().previewPanel()->frame(), (ScreenRect{-16, 512, 1952, 559}));

    // The cancel key takes only the popup; the fade-out runs 0.15 s when asked for.
    s.split().closeSplitLayoutPopup(false);
    EXPECT_FALSE(s.split().layoutPopupPanel() || s.split().layoutSelection() || s.split().previewPanel());
    EXPECT_TRUE(s.switcherWindow());
    EXPECT_THAT(splitEvents, ::testing::IsSupersetOf({QStringLiteral("opened"), QStringLiteral("selected"),
                                                      QStringLiteral("closed")}));
}

TEST_F(SplitPopupTest, QuickKeysSetTheRingSizeEveryTimeButTheClassicKindOnlyWhenItDiffers)
{
    openOn(0);
    s.split().handleSplitKey(false);
    s.split().applySplitQuickKey(SplitLayoutKind::left); // already shown: nothing
    EXPECT_FALSE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 分屏弹窗快速键直选 kind=left")));
    s.split().applySplitQuickKey(SplitLayoutKind::bottomRight);
    EXPECT_EQ(s.split().layoutSelection()->kind(), SplitLayoutKind::bottomRight);
    s.split().closeSplitLayoutPopup(true);

    set("switcher.splitLayoutStyle", platform::Value("radial"));
    pointAt(600, 500);
    s.split().handleSplitKey(false);
    ASSERT_TRUE(s.split().ringSelection());
    s.toggleRadialScaleMode(true, {0, 0});
    EXPECT_EQ(s.split().ringSelection()->axis(), RadialSplitAxis::width);
    s.split().applySplitQuickKey(SplitLayoutKind::topLeft);
    s.split().applySplitQuickKey(SplitLayoutKind::topLeft);
    EXPECT_EQ(s.split().ringSelection()->size(), RadialSplitSize::quarter);
    EXPECT_FALSE(s.split().ringSelection()->axis()); // back to uniform
    EXPECT_EQ(env.log.matching(QStringLiteral("[AppWindowSwitcher] 分屏圆环快速键直选 size=quarter fromKind=topLeft")).size(), 2u);
}

TEST_F(SplitPopupTest, TheRingOpensAtThePointerAndItsPointerChoosesScalesAndPlacesTheWindow)
{
    set("switcher.splitLayoutStyle", platform::Value("radial"));
    openOn(0);
    pointAt(40, 1000); // near the upper left corner: the ring is kept 2 points inside
    s.split().handleSplitKey(false);
    ASSERT_TRUE(s.split().ringPanel());
    EXPECT_EQ(s.split().ringPanel()->frame(), (ScreenRect{2, 885, 168, 168}));
    EXPECT_EQ(*s.split().ringCenter(), (platform::ScreenPoint{40, 1000}));
    EXPECT_FALSE(s.split().ringPanel()->state().hasShadow);
    EXPECT_EQ(s.split().ringMonitorCount(), 2u);
    ASSERT_TRUE(s.split().previewPanel());
    EXPECT_EQ(s.split().previewPanel()->alphaValue(), 0); // nothing chosen yet

    // Hovering right of the centre picks the right-hand sector; the preview follows the pointer.
    pointAt(90, 1000);
    EXPECT_EQ(s.split().ringSelection()->size(), RadialSplitSize::halfWidth);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 圆环命中变化 size=halfWidth")));
    EXPECT_EQ(s.split().previewPanel()->alphaValue(), 1);
    // Far away the size stays and the window would be centred on the pointer.
    pointAt(1500, 500);
    EXPECT_EQ(s.split().ringSelection()->size(), RadialSplitSize::halfWidth);
    EXPECT_EQ(s.split().previewPanel()->frame(), (ScreenRect{944, -16, 992, 1087}));

    // Twenty precise wheel steps enlarge both factors to 1.03^20; the width is then capped.
    for (int i = 0; i < 20; ++i) sim.events().scroll(24, true);
    env.settle();
    EXPECT_NEAR(s.split().ringScaleWidth(), 1.806111, 1e-6);
    EXPECT_NEAR(s.split().ringScaleHeight(), 1.806111, 1e-6);

    // Back in the centre area the window is centred on the ring's centre; the release applies it.
    pointAt(50, 1005);
    release();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 松键确认分屏 size=halfWidth")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 松键圆环分屏移动前 wid=101 size=halfWidth scaleW=1.81 "
                                          "scaleH=1.81 fromX=100 fromY=380 fromW=800 fromH=600")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 松键圆环分屏写入成功 wid=101 size=halfWidth x=0 y=0 w=1733 h=1055")));
    EXPECT_FALSE(s.switcherWindow());
    EXPECT_FALSE(s.split().ringPanel());
    EXPECT_EQ(s.split().ringMonitorCount(), 0u);
    EXPECT_EQ(sim.window(101)->frame, (ServerRect{0, 25, 1733, 1055}));
}

TEST_F(SplitPopupTest, TheReleaseMovesTheWindowIntoItsLayoutAndFocusesIt)
{
    openOn(0);
    s.split().handleSplitKey(false); // left
    s.split().handleSplitKey(true);  // back to maximize
    s.split().handleSplitKey(true);  // bottomRight
    release();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 松键分屏移动前 wid=101 kind=bottomRight fromX=100 fromY=380 fromW=800 fromH=600")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 松键分屏写入成功 wid=101 kind=bottomRight x=961 y=0 w=959 h=526")));
    EXPECT_EQ(sim.window(101)->frame, (ServerRect{961, 554, 959, 526}));
    EXPECT_FALSE(s.switcherWindow());
    EXPECT_THAT(entries, ::testing::Contains(QStringLiteral("focusWindow pid=501 wid=101")));
}

// A card without an element gets one only as the split is applied, which then places the window on
// the display holding its frame: the preview takes that display from the window server's bounds of
// the same window, not the panel's display.
TEST_F(SplitPopupTest, ThePreviewOfACardWithoutAnElementShowsOnTheDisplayItsWindowLandsOn)
{
    sim.addDisplay({.id = 2, .frame = {1920, 0, 1920, 1080}});
    sim.openWindow({.wid = 105, .pid = 501, .title = QStringLiteral("Beside"), .frame = {2200, 100, 800, 600}});
    env.settle();
    sim.events().setModifiers(events::kCommandFlag);
    s.openSwitcherSession(workspace::runningApplication(501), {card(101), card(105, false)}, kTab, events::kCommandFlag);
    env.advance(0.5);
    s.session().select(1);
    s.split().handleSplitKey(false);
    ASSERT_EQ(s.split().layoutSelection()->kind(), SplitLayoutKind::left);
    ASSERT_TRUE(s.split().previewPanel());
    EXPECT_EQ(s.split().previewPanel()->frame(), (ScreenRect{1904, -16, 991, 1087}));
    release();
    EXPECT_EQ(sim.window(105)->frame, (ServerRect{1920, 25, 959, 1055}));
}

TEST_F(SplitPopupTest, AFailedWriteOrAnUnresolvedElementClosesWithoutMovingOrFocusing)
{
    // 102 already fills the right half: the write is immediate, and it fails.
    openOn(1);
    s.split().handleSplitKey(false);
    sim.faults().add({.service = QStringLiteral("ax"), .call = QStringLiteral("setAttribute"),
                      .detail = QStringLiteral("AXSize"), .answer = sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete)});
    release();
    EXPECT_FALSE(s.switcherWindow());
    EXPECT_FALSE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 松键分屏写入成功 wid=102")));
    for (const QString& entry : entries) EXPECT_FALSE(entry.startsWith(QStringLiteral("focusWindow"))) << entry.toStdString();
    sim.faults().clear();

    // A card without an element whose window has none to find: only the panel goes.
    sim.openWindow({.wid = 104, .pid = 501, .title = QStringLiteral("Husk"), .element = sim::ElementKind::none});
    env.settle();
    sim.events().setModifiers(events::kCommandFlag);
    s.openSwitcherSession(workspace::runningApplication(501), {card(101), card(104, false)}, kTab, events::kCommandFlag);
    env.advance(0.5);
    s.session().select(1);
    s.split().handleSplitKey(false);
    release();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 松键分屏命中无 AX 元素卡片，后台按需解析 windowID=104 kind=left")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 松键分屏按需解析 AX 元素失败，仅收起面板 windowID=104")));
    EXPECT_FALSE(s.switcherWindow());
    EXPECT_EQ(sim.window(104)->frame, (ServerRect{100, 100, 800, 600}));
}

TEST_F(SplitPopupTest, ThePopupsShowTheirViewsAndThePreviewItsRectangleAtTheTarget)
{
    set("switcher.glassHighTransparency", platform::Value(true));
    sim.setAppearance(screens::Appearance::dark);
    openOn(1);
    s.split().handleSplitKey(false);
    // The classic popup: its view over the theme's material, clipped at 18, in the panel's scheme.
    auto* container = dynamic_cast<TintAwareVisualEffectView*>(s.split().layoutPopupView());
    ASSERT_TRUE(container);
    EXPECT_EQ(container->cornerRadius, 18);
    EXPECT_EQ(container->material, SwitcherTheme::dark().material);
    EXPECT_EQ(container->state, screens::VisualEffectState::active);
    auto* popup = container->findChild<SwitcherSplitLayoutPopup*>();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->selection(), s.split().layoutSelection());
    EXPECT_EQ(popup->colorScheme(), screens::Appearance::dark);
    EXPECT_TRUE(popup->highTransparency());
    EXPECT_EQ(popup->fixedSize(), QSizeF(246, s.split().layoutPopupPanel()->frame().height));
    EXPECT_EQ(popup->selectionAnimation().duration, 0.25);
    EXPECT_EQ(popup->highlight(SplitLayoutKind::right), 1);

    // The preview's rectangle is exactly the target inside the 16-point margin, also after a move.
    auto inner = [&] { return SplitPreviewContainerView::containerIn(*s.split().previewView())->geometry(); };
    ASSERT_TRUE(s.split().previewView());
    EXPECT_EQ(s.split().previewPanel()->contentView(), s.split().previewView());
    EXPECT_EQ(inner(), QRect(16, 16, 959, 1055));
    s.split().handleSplitKey(false); // top
    EXPECT_EQ(inner(), QRect(16, 16, 1920, 527));
    EXPECT_TRUE(popup->isHighlightMoving());

    // A fading close keeps the views alive until the panels are gone; a second close does nothing.
    QPointer<QWidget> fading(s.split().previewView());
    s.split().closeSplitLayoutPopup(false);
    EXPECT_FALSE(s.split().previewView());
    EXPECT_TRUE(fading);
    s.split().closeSplitLayoutPopup(false);
    env.advance(0.2);
    EXPECT_FALSE(fading);

    // The ring observes the opening's selection and keeps showing it while it fades out.
    set("switcher.splitLayoutStyle", platform::Value("radial"));
    pointAt(600, 500);
    s.split().handleSplitKey(false);
    auto* ring = dynamic_cast<SwitcherRadialSplitPopup*>(s.split().ringView());
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->selection(), s.split().ringSelection());
    EXPECT_FALSE(ring->wedgeAngle());
    s.split().handleSplitKey(false);
    EXPECT_EQ(ring->wedgeAngle(), 0); // halfWidth, from no size: in place
    QPointer<QWidget> ringView(ring);
    s.split().closeSplitLayoutPopup(false);
    ASSERT_TRUE(ringView);
    EXPECT_EQ(ring->wedgeAngle(), 0);
    env.advance(0.2);
    EXPECT_FALSE(ringView);
}

} // namespace
} // namespace velmor::test
