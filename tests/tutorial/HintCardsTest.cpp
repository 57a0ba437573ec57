/*
 * Checks the parts the bubble is made of: the card that names the current step, the hot key text
 * on an app's badge and the app card itself. What they show is computed by functions that need no
 * widget, and tables of expected values pin those down. Live widgets are then driven through a
 * selection, through clicks or by advancing the simulated clock.
 */
#include "tutorial/FirstLaunchLearningStepsView.h"

#include "platform/screens/Screens.h"
#include "support/SimEnvironment.h"
#include "tutorial/TutorialTestApps.h"
#include "tutorial/AppHintCard.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/HotkeyBadge.h"
#include "ui-kit/KitRendering.h"

#include <QPushButton>
#include <QHBoxLayout>

#include <gtest/gtest.h>

namespace velmor {
namespace {

using namespace events;

class HintCardsTest : public test::SimTest {
protected:
    void SetUp() override { test::ensureQtApplication(); }
};

TEST_F(HintCardsTest, TheLearningCardNamesTheStepAndOffersBackFromTheSecondStep)
{
    struct Case {
        FirstLaunchStep step;
        bool completed;
        // The fields are, in order: completion, badge, caption, step name and whether the back
        // button is offered. Only the first step and the completed state go without it.
        FirstLaunchLearningStepsView::Content expected;
    };
    const QString caption = QStringLiteral("教程步骤");
    const Case cases[] = {
        {FirstLaunchStep::allAppsHotkey, false, {false, QStringLiteral("1"), caption, QStringLiteral("全局 App 组合键"), false}},
        {FirstLaunchStep::switchApp, false, {false, QStringLiteral("2"), caption, QStringLiteral("切换/打开应用"), true}},
        {FirstLaunchStep::minimize, false,
         {false, QStringLiteral("3"), caption, QStringLiteral("最小化/反转最小化 高亮卡片窗口"), true}},
        {FirstLaunchStep::close, false, {false, QStringLiteral("4"), caption, QStringLiteral("关闭高亮卡片窗口"), true}},
    };
    const FirstLaunchLearningStepsView::Content done{true, QStringLiteral("5"), caption,
                                                     QStringLiteral("已经完成简单的教程,其他操作请自行探索"), false};
    for (const Case& c : cases) {
        SCOPED_TRACE(caseName(c.step).toStdString());
        EXPECT_EQ(FirstLaunchLearningStepsView::content(c.step, false), c.expected);
        // Completion looks the same whatever step is held.
        EXPECT_EQ(FirstLaunchLearningStepsView::content(c.step, true), done);
    }
}

TEST_F(HintCardsTest, TheBackButtonFollowsTheSelectionCallsOncePerPressAndNeverTakesFocus)
{
    // An empty app list and a default app are enough, since the card follows the step and the
    // completion.
    FirstLaunchHintSelection selection({}, DockApp{});
    int goBack = 0;
    FirstLaunchLearningStepsView card(selection, [&] { ++goBack; });
    test::renderView(card, QSize(420, card.heightForWidth(420)));
    QPushButton* back = card.backButton();
    EXPECT_FALSE(back->isVisibleTo(&card));

    selection.advance();
    EXPECT_EQ(card.shown().badge, QStringLiteral("2"));
    EXPECT_TRUE(back->isVisibleTo(&card));
    EXPECT_EQ(back->focusPolicy(), Qt::NoFocus);
    // Each press reaches the callback; two quick ones are not merged into one.
    back->click();
    back->click();
    EXPECT_EQ(goBack, 2);

    // The step is still the second one, which would offer the way back, so completion has to win
    // over the step.
    selection.setCompletedAllSteps(true);
    EXPECT_FALSE(back->isVisibleTo(&card));
    EXPECT_TRUE(card.shown().completion);
}

TEST_F(HintCardsTest, ALongStepNameWrapsAndTheCardGrows)
{
    FirstLaunchHintSelection selection({}, DockApp{});
    selection.setStep(FirstLaunchStep::minimize);
    FirstLaunchLearningStepsView card(selection, {});
    const int wide = card.heightForWidth(600);
    const int narrow = card.heightForWidth(200);
    EXPECT_GT(narrow, wide);
    // Eleven points above and below the text block, whose detail line is at least 34 high.
    EXPECT_GE(wide, 11 + 34 + 11);
}

TEST_F(HintCardsTest, TheBadgeWritesTheModifiersInFixedOrderThenTheKeyName)
{
    struct Case {
        KeyCode keyCode;
        ModifierFlags modifiers;
        const char* text;
    };
    // Key code 0 is a real key, A, and must not be read as no key. Caps Lock is left out of the
    // text, and a key without a name of its own shows its number, as in Key 200.
    const Case cases[] = {
        {48, kCommandFlag, "⌘Tab"},
        {18, 0, "1"},
        {0, kCommandFlag | kShiftFlag | kOptionFlag | kControlFlag | kCapsLockFlag, "⌃⌥⇧⌘A"},
        {200, kOptionFlag, "⌥Key 200"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotkeyBadge::hotkeyText(test::tutorialApp(QStringLiteral("com.example.mail"), c.keyCode, c.modifiers)), QString::fromUtf8(c.text));
}

TEST_F(HintCardsTest, TheBadgeOverhangsTheTileAndTheSelectedCardSpringsToItsLook)
{
    AppHintCard card(test::tutorialApp(QStringLiteral("com.example.mail"), 48, kCommandFlag), false);
    const QRectF tile = card.tileRect();
    EXPECT_EQ(tile.size(), QSizeF(44, 44));
    // The badge goes 5 past the tile's right edge and 5 above its top.
    EXPECT_DOUBLE_EQ(card.badgeRect().right(), tile.right() + 5);
    EXPECT_DOUBLE_EQ(card.badgeRect().top(), tile.top() - 5);

    const QColor accent(0, 122, 255);
    // The look depends on a progress from 0, plain, to 1, selected, so both ends can be checked
    // without running the animation.
    const AppHintCard::Look plain = AppHintCard::look(0, screens::Appearance::light, accent);
    EXPECT_DOUBLE_EQ(plain.outlineWidth, 0.5);
    // The alpha is stored as an integer, so it is compared with a small tolerance.
    EXPECT_NEAR(plain.shadow.alphaF(), 0.12, 0.005);
    EXPECT_DOUBLE_EQ(plain.shadowRadius, 4);
    EXPECT_DOUBLE_EQ(plain.scale, 1);
    const AppHintCard::Look selected = AppHintCard::look(1, screens::Appearance::light, accent);
    EXPECT_EQ(selected.outline, accent);
    EXPECT_DOUBLE_EQ(selected.outlineWidth, 2);
    EXPECT_NEAR(selected.shadow.alphaF(), 0.55, 0.005);
    EXPECT_DOUBLE_EQ(selected.shadowRadius, 14);
    EXPECT_DOUBLE_EQ(selected.scale, 1.12);
    // The grown tile and its glow stay inside what the card draws.
    EXPECT_LT(44 * 0.06 + 14, AppHintCard::kOverhang + 0.0);

    // Three changes with no time between them: the spring must end at the last target and not
    // queue the earlier ones.
    card.setSelected(true);
    card.setSelected(false);
    card.setSelected(true);
    env.advance(0.05);
    EXPECT_TRUE(card.isAnimating());
    env.advance(2);
    // Compared exactly, so the spring has to land on 1 and stop there, not merely come close.
    EXPECT_EQ(card.progress(), 1);
    EXPECT_FALSE(card.isAnimating());
}

TEST_F(HintCardsTest, CardsInARowKeepTheirTileBoxesApart)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* first = new AppHintCard(test::tutorialApp(QStringLiteral("com.example.mail"), 48, kCommandFlag), true, &row);
    auto* second = new AppHintCard(test::tutorialApp(QStringLiteral("com.example.mail"), 18, kOptionFlag), false, &row);
    // The layout gets the card's own item, which stands for the 44 tile without its overhang. Two
    // tiles and the spacing then make 98, and the widgets' margins overlap instead of pushing the
    // tiles apart.
    layout->addItem(first->layoutItem());
    layout->addItem(second->layoutItem());
    test::renderView(row, row.sizeHint());
    EXPECT_EQ(row.sizeHint(), QSize(44 + 10 + 44, 44));
    EXPECT_EQ(second->geometry().left() + AppHintCard::kOverhang - (first->geometry().left() + AppHintCard::kOverhang), 54);
}

} // namespace
} // namespace velmor
