/*
 * Runs the first-launch tutorial bubble against a simulated system and reads its widgets back.
 * Most tests use a fixture that owns the app list, the modifier observer and the selection; the
 * content is built on top of these, and changing the selection or clicking a widget is how a test
 * moves the lesson on. Permissions come from the simulator, and a content that already exists
 * picks up a change to them at our app's next activation. The bubble's outline is tested apart
 * from the widgets, as plain painter paths.
 */
#include "tutorial/FirstLaunchHintView.h"

#include "platform/defaults/Defaults.h"
#include "switcher/SwitcherActionKey.h"
#include "support/SimEnvironment.h"
#include "tutorial/TutorialTestApps.h"
#include "tutorial/AppHintCard.h"
#include "tutorial/FirstLaunchHintContent.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/FirstLaunchLearningStepsView.h"
#include "tutorial/FirstLaunchPermissionBanner.h"
#include "tutorial/FirstLaunchTooltipShape.h"
#include "tutorial/HintText.h"
#include "tutorial/KeyIllustrationView.h"
#include "tutorial/KeycapView.h"
#include "tutorial/ModifierFlagsObserver.h"
#include "ui-kit/KitRendering.h"

#include <QAbstractButton>
#include <QPushButton>

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmor {
namespace {

using namespace events;
using testing::ElementsAre;

class HintBubbleTest : public test::SimTest {
protected:
    void SetUp() override
    {
        // The Qt application has to exist before the first widget is constructed. Both permissions
        // start out granted, so a content is unlocked unless a test revokes one before building
        // it.
        test::ensureQtApplication();
        sim.setTrusted(true).setScreenRecording(true);
        env.settle();
    }

    // Replaces the fixture's selection and starts it on the first app, the mail one. A content
    // from an earlier call would be left on a destroyed selection, so drop that content before
    // calling this again.
    std::unique_ptr<FirstLaunchHintContent> makeContent(FirstLaunchHintContent::Actions actions = {})
    {
        selection = std::make_unique<FirstLaunchHintSelection>(apps, apps.front());
        auto made = std::make_unique<FirstLaunchHintContent>(apps, flags, *selection, std::move(actions));
        layOut(*made);
        return made;
    }
    // Gives the view exactly the height it asks for at a width of 460. Call it again after a
    // change of step, because the wanted height depends on what the step shows.
    static void layOut(QWidget& view) { test::renderView(view, QSize(460, view.heightForWidth(460))); }
    // Another app comes to the front, then ours again: one did-become-active.
    void switchBackToUs()
    {
        // Our app must lose the front before it can gain it again, otherwise activateSelf would
        // bring no new activation. Process 501 stays in the simulator afterwards, so a test can
        // activate it again by that number.
        sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"), .frontmost = true});
        env.settle();
        sim.activateSelf();
        env.settle();
    }

    // The number after each bundle identifier is the key code of that app's hot key. The order
    // matters: tests start on the first entry and click the second to see a change.
    std::vector<DockApp> apps{test::tutorialApp(QStringLiteral("com.example.mail"), 46), test::tutorialApp(QStringLiteral("com.example.notes"), 45)};
    ModifierFlagsObserver flags;
    // The tests hold their content in a local variable, so it is destroyed before these members,
    // which it uses to the end.
    std::unique_ptr<FirstLaunchHintSelection> selection;
};

TEST_F(HintBubbleTest, TheBannerListsTheMissingPermissionsInOrderAndOpensTheFirstOncePerPress)
{
    std::vector<AppPermission> opened;
    // The lines follow the order given here, with Screen Recording first. The lesson content hands
    // over Accessibility first, so the banner must not sort the list itself.
    FirstLaunchPermissionBanner banner({AppPermission::screenRecording, AppPermission::accessibility},
                                       [&](AppPermission p) { opened.push_back(p); });
    test::renderView(banner, QSize(420, banner.heightForWidth(420)));
    ASSERT_EQ(banner.lines().size(), 2u);
    EXPECT_EQ(banner.lines()[0]->text(), QStringLiteral("窗口缩略图需要「屏幕录制」权限，未授权时无法显示窗口预览"));
    EXPECT_EQ(banner.lines()[1]->text(),
              QStringLiteral("快捷键切换应用需要「辅助功能」权限，未授权时无法切换到其他桌面空间中的窗口"));
    EXPECT_EQ(banner.settingsButton()->focusPolicy(), Qt::NoFocus);
    banner.settingsButton()->click();
    banner.settingsButton()->click();
    // Two presses give two calls, both with the first entry of the list; the second press does not
    // move on to Accessibility.
    EXPECT_THAT(opened, ElementsAre(AppPermission::screenRecording, AppPermission::screenRecording));

    // With nothing missing there is no first entry to open. The press must be ignored, so the
    // count stays at the 2 from before.
    banner.setMissing({});
    banner.settingsButton()->click();
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(banner.lines().empty());
}

TEST_F(HintBubbleTest, TheBannersIconAndButtonStayAtTheTopWhileItsLinesWrap)
{
    FirstLaunchPermissionBanner banner({AppPermission::accessibility, AppPermission::screenRecording}, {});
    const int narrow = banner.heightForWidth(260);
    test::renderView(banner, QSize(260, narrow));
    // The text wraps at 260 and needs more height than at 900. This makes the next check
    // meaningful: a button that moved down as the text grew would no longer be at 9.
    EXPECT_GT(narrow, banner.heightForWidth(900));
    EXPECT_EQ(banner.settingsButton()->geometry().top(), 9);
}

TEST(FirstLaunchTooltipShapeTest, TheOutlineIsARoundedBodyWithAnOptionalArrow)
{
    const QRectF rect(0, 0, 200, 100);
    struct Case {
        const char* name;
        // The values are, in order: the arrow's centre, its base width, its height, the corner
        // radius and the inset. With {100, 12, 8, 10, 0} the arrow's base runs from 94 to 106 at y
        // 8, its tip is at y 0 and the body starts at y 8.
        FirstLaunchTooltipShape shape;
        QRectF bounds;
        QPointF inside;   // a point the outline holds
        QPointF outside;  // a point it does not
    };
    // In the corner case a centre of 4 less half of 12 gives -2, so the arrow sticks out of the
    // rectangle on the left instead of being cut. In the fourth case an inset of 2 moves the tip
    // to y 2 and the sides to 2 and 198, while the body still starts at 8. In the last, a radius
    // of 10 less 12 is held at zero, so a point just inside the corner is filled.
    const Case cases[] = {
        {"no arrow: a rounded rectangle whatever the arrow centre", {150, 12, 0, 10, 0}, rect, {100, 1}, {0.5, 0.5}},
        {"an arrow above the body, tip at the top", {100, 12, 8, 10, 0}, rect, {100, 2}, {90, 2}},
        {"an arrow near the corner stays whole", {4, 12, 8, 10, 0}, QRectF(-2, 0, 202, 100), {4, 2}, {0.3, 9.5}},
        {"an inset lowers the tip and keeps the body's top", {100, 12, 8, 10, 2}, QRectF(2, 2, 196, 96), {100, 4}, {100, 1}},
        {"an inset past the radius squares the corners", {100, 12, 0, 10, 12}, QRectF(12, 0, 176, 88), {12.5, 0.5}, {11, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPainterPath path = c.shape.path(rect);
        EXPECT_NEAR(path.boundingRect().left(), c.bounds.left(), 0.01);
        EXPECT_NEAR(path.boundingRect().top(), c.bounds.top(), 0.01);
        EXPECT_NEAR(path.boundingRect().right(), c.bounds.right(), 0.01);
        EXPECT_NEAR(path.boundingRect().bottom(), c.bounds.bottom(), 0.01);
        EXPECT_TRUE(path.contains(c.inside));
        EXPECT_FALSE(path.contains(c.outside));
    }
    // Past half the arrow width the arrow has no base: nothing above the body.
    const QPainterPath flat = FirstLaunchTooltipShape{100, 12, 8, 10, 7}.path(rect);
    // An inset of 7 takes 14 from a base of 12. The tip would be at y 7 and the body starts at 8,
    // so y 7.5 is where a leftover arrow would show.
    EXPECT_FALSE(flat.contains(QPointF(100, 7.5)));
    // Insets add up on the shape instead of replacing each other. The sum 0.25 + 0.25 is exact in
    // binary, so plain equality is fine here.
    EXPECT_EQ(FirstLaunchTooltipShape{}.inset(0.25).inset(0.25).insetAmount, 0.5);
}

TEST(FirstLaunchTooltipShapeTest, TheInsideBorderLiesInsideTheSidesAndOnTheTopEdge)
{
    // The right side moves to 200 - 0.25 = 199.75 and the bottom to 99.75, but the top stays at 0
    // because an inset leaves the body's top where it is.
    const QRectF body = FirstLaunchTooltipShape{0, 12, 0, 10, 0.25}.path(QRectF(0, 0, 200, 100)).boundingRect();
    EXPECT_NEAR(body.left(), 0.25, 1e-9);
    EXPECT_NEAR(body.right(), 199.75, 1e-9);
    EXPECT_NEAR(body.bottom(), 99.75, 1e-9);
    EXPECT_NEAR(body.top(), 0, 1e-9);
}

TEST_F(HintBubbleTest, MissingPermissionsLockTheLessonUntilAnActivationSeesThemGranted)
{
    // Revoked before the content is built, so that it starts out locked.
    sim.setTrusted(false).setScreenRecording(false);
    env.settle();
    int remeasured = 0;
    auto content = makeContent();
    // Connected after construction, so the count leaves out the first reading. The expected 2 is
    // one signal for each of the two grants seen below.
    QObject::connect(content.get(), &FirstLaunchHintContent::missingPermissionsChanged, [&] { ++remeasured; });
    EXPECT_THAT(content->missingPermissions(), ElementsAre(AppPermission::accessibility, AppPermission::screenRecording));
    // The content is not a window on screen, so plain isVisible would not do. isVisibleTo asks
    // whether the widget would show if the content did.
    EXPECT_TRUE(content->banner()->isVisibleTo(content.get()));
    EXPECT_FALSE(content->lessonArea()->isEnabled());
    ASSERT_TRUE(content->lockOverlay()->isVisibleTo(content.get()));
    const QRect area = content->lessonRect();
    // The overlay covers the lesson and reaches 8 further down; its other three edges match the
    // lesson's.
    EXPECT_EQ(content->lockOverlay()->geometry(), QRect(area.x(), area.y(), area.width(), area.height() + 8));

    // Screen Recording alone still locks.
    sim.setTrusted(true);
    switchBackToUs();
    EXPECT_THAT(content->missingPermissions(), ElementsAre(AppPermission::screenRecording));
    EXPECT_FALSE(content->lessonArea()->isEnabled());

    sim.setScreenRecording(true);
    EXPECT_FALSE(content->lessonArea()->isEnabled()) << "seen only at the next activation";
    // Uses the mail process launched by the helper above instead of launching a second one under
    // the same number.
    sim.activateApp(501);
    env.settle();
    sim.activateSelf();
    env.settle();
    EXPECT_TRUE(content->missingPermissions().empty());
    EXPECT_FALSE(content->banner()->isVisibleTo(content.get()));
    EXPECT_TRUE(content->lessonArea()->isEnabled());
    EXPECT_FALSE(content->lockOverlay()->isVisibleTo(content.get()));
    EXPECT_EQ(remeasured, 2);
}

TEST_F(HintBubbleTest, TheWayOutWorksWhileLockedAndAppCardsDoNothingThen)
{
    // Accessibility alone is missing here, which is enough to lock the lesson.
    sim.setTrusted(false);
    env.settle();
    int mainWindow = 0;
    auto content = makeContent({.onOpenMainWindow = [&] { ++mainWindow; }});
    // The app row is not part of the first step, so the test moves to one that shows the cards.
    // The click on the second card must then leave the first app selected.
    selection->setStep(FirstLaunchStep::switchApp);
    content->mainWindowLink()->click();
    EXPECT_EQ(mainWindow, 1);
    EXPECT_EQ(content->mainWindowLink()->focusPolicy(), Qt::NoFocus);
    content->appCardButton(QStringLiteral("com.example.notes"))->click();
    EXPECT_EQ(selection->app().bundleID, QStringLiteral("com.example.mail"));
}

TEST_F(HintBubbleTest, EachStepShowsItsPictureAndHintAndCompletionOnlyTheReplayButton)
{
    // A stored key code of -1 means the close key has been cleared. The last check of this test
    // relies on it.
    defaults::set(keyCodeDefaultsKey(SwitcherActionKey::close), platform::Value(-1));
    int restarts = 0;
    auto content = makeContent({.onRestart = [&] { ++restarts; }});
    struct Case {
        FirstLaunchStep step;
        bool completed;
        bool appRow;
        const char* hint; // null: no hint, the replay button instead
    };
    const Case cases[] = {
        {FirstLaunchStep::allAppsHotkey, false, false, "按住组合键唤出全部 App 面板，松开关闭"},
        {FirstLaunchStep::switchApp, false, true, "唤出面板，切换/打开窗口"},
        {FirstLaunchStep::minimize, false, true, "先唤出面板，再按最小化键"},
        {FirstLaunchStep::close, false, true, "先唤出面板，再按关闭键"},
        {FirstLaunchStep::close, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(caseName(c.step).toStdString() + (c.completed ? " completed" : ""));
        selection->setStep(c.step);
        selection->setCompletedAllSteps(c.completed);
        // The replay button's height is compared with a fixed number below, so the content needs a
        // fresh layout for every case.
        layOut(*content);
        EXPECT_EQ(content->appRow()->isVisibleTo(content.get()), c.appRow);
        if (c.hint) {
            EXPECT_TRUE(content->hint()->isVisibleTo(content.get()));
            EXPECT_EQ(content->hint()->text(), QString::fromUtf8(c.hint));
            EXPECT_FALSE(content->replayButton()->isVisibleTo(content.get()));
            ASSERT_NE(content->shownIllustration(), nullptr);
        } else {
            EXPECT_FALSE(content->hint()->isVisibleTo(content.get()));
            EXPECT_EQ(content->shownIllustration(), nullptr);
            ASSERT_TRUE(content->replayButton()->isVisibleTo(content.get()));
            EXPECT_EQ(content->replayButton()->height(), 149);
            EXPECT_EQ(content->replayButton()->toolTip(), QStringLiteral("重新播放"));
            content->replayButton()->click();
            // One case in the table is completed, so one press has been made by now.
            EXPECT_EQ(restarts, 1);
        }
    }
    // The cleared close key is an empty cap under its caption; the hint stays.
    selection->setCompletedAllSteps(false);
    const std::vector<KeyIllustration::Cap> caps = content->lessonIllustration().caps();
    // Modifier caps are skipped because they carry a symbol and a name; the label belongs to the
    // ordinary keys.
    EXPECT_TRUE(std::any_of(caps.begin(), caps.end(), [](const KeyIllustration::Cap& c) { return !c.modifier && c.label.isEmpty(); }));
    EXPECT_EQ(content->hint()->text(), QStringLiteral("先唤出面板，再按关闭键"));
}

// The bubble can be shorter than its content for a moment (a step that adds the app row, before the
// panel grows) or taller: either way the header, the app cards and the step card keep their order
// down the bubble, without one covering another. The bubble is sized as the controller sizes it.
TEST_F(HintBubbleTest, TheAppCardsStayBetweenTheHeaderAndTheKeysAtAnyHeight)
{
    // Measured as the controller measures: a content of its own for the step.
    const auto measured = [&](FirstLaunchStep step) {
        // Measuring on a separate selection leaves the shown bubble's step alone. It is declared
        // before the content that uses it, so it also outlives that content.
        FirstLaunchHintSelection state(apps, apps.front());
        state.setStep(step);
        FirstLaunchHintContent scratch(apps, flags, state, {});
        // Polishing applies the style and fonts, which a widget otherwise gets when it is first
        // shown. Without it the height could be measured with other fonts than those drawn.
        scratch.ensurePolished();
        return scratch.heightForWidth(460);
    };
    const int firstStepHeight = measured(FirstLaunchStep::allAppsHotkey);
    const int ownHeight = measured(FirstLaunchStep::minimize);
    // The first step has no app row, so it must be shorter. If it were not, the first height in
    // the loop would not squeeze the content at all.
    ASSERT_GT(ownHeight, firstStepHeight);
    selection = std::make_unique<FirstLaunchHintSelection>(apps, apps.front());
    selection->setStep(FirstLaunchStep::minimize);
    FirstLaunchHintView bubble(apps, flags, *selection, 460, 0, {});
    FirstLaunchHintContent& content = *bubble.content();
    for (int height : {firstStepHeight, ownHeight, ownHeight + 60}) {
        SCOPED_TRACE(height);
        // The bubble is 24 larger than its content in each direction.
        const QSize size(460 + 24, height + 24);
        bubble.setFixedSize(size);
        test::renderView(bubble, size);
        const QRect header = content.learningCard()->geometry();
        EXPECT_GE(header.height(), content.learningCard()->heightForWidth(header.width()));
        const AppHintCard* card = content.appCard(QStringLiteral("com.example.mail"));
        const QMargins overhang(AppHintCard::kOverhang, AppHintCard::kOverhang, AppHintCard::kOverhang, AppHintCard::kOverhang);
        // The card widget is larger than its tile, to leave room for the badge and the glow. That
        // margin may lie over a neighbour, so it is removed before the boxes are compared.
        const QRect cardBox = QRect(card->mapTo(&content, QPoint(0, 0)), card->size()).marginsRemoved(overhang);
        const QRect stepCard(content.stepCard()->mapTo(&content, QPoint(0, 0)), content.stepCard()->size());
        // QRect's bottom is the last row inside the rectangle, so a strictly greater top means the
        // two may touch but do not overlap.
        EXPECT_GT(cardBox.top(), header.bottom());
        EXPECT_GT(stepCard.top(), cardBox.bottom());
    }
}

TEST_F(HintBubbleTest, AClickOnAnAppCardTeachesThatAppFromTheSwitchStep)
{
    auto content = makeContent();
    selection->setStep(FirstLaunchStep::close);
    // Starts from the far end, with the last step completed, so the click has to change the app,
    // the step and the completion together.
    selection->setCompletedAllSteps(true);
    content->appCardButton(QStringLiteral("com.example.notes"))->click();
    EXPECT_EQ(selection->app().bundleID, QStringLiteral("com.example.notes"));
    EXPECT_EQ(selection->step(), FirstLaunchStep::switchApp);
    EXPECT_FALSE(selection->completedAllSteps());
    EXPECT_TRUE(content->appCard(QStringLiteral("com.example.notes"))->selected());
    EXPECT_FALSE(content->appCard(QStringLiteral("com.example.mail"))->selected());
}

TEST_F(HintBubbleTest, TheBubbleIsLightAndWhiteUnderTheNoneThemeWhateverTheSystemShows)
{
    sim.setAppearance(screens::Appearance::dark);
    defaults::set(QStringLiteral("switcher.panelBackground"), platform::Value(QStringLiteral("none")));
    // Dark mode and the theme are both in place before the bubble is built, so a light result
    // cannot come from a default system appearance.
    env.settle();
    selection = std::make_unique<FirstLaunchHintSelection>(apps, apps.front());
    FirstLaunchHintView bubble(apps, flags, *selection, 420, 100, {});
    const QSize size = bubble.sizeHint();
    EXPECT_EQ(size.width(), 420 + 24);
    const QImage picture = test::renderView(bubble, size);
    EXPECT_EQ(effectiveAppearance(*bubble.content()), screens::Appearance::light);
    // Inside the body, clear of the content's cards: white.
    test::expectColor(picture.pixelColor(14, size.height() / 2), QColor(Qt::white), 3);
}

} // namespace
} // namespace velmor
