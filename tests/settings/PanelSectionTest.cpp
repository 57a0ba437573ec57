/*
 * Checks the panel card against both the store and a live switcher panel. The first tests cover
 * the fresh rows, the conditions that enable or disable a control, and a theme pick reaching
 * gradients outside the card. The later ones press the offset arrows and follow the value from the
 * store to the label and, with a panel open, to its animated frame. Store writes arrive in
 * `writes` and switcher calls in `entries`; both accumulate, so tests clear them before the step
 * they measure.
 */
#include "platform/defaults/Defaults.h"
#include "scenario/WidgetClick.h"
#include "settings/GlassPanelRows.h"
#include "settings/LookCardFixture.h"
#include "settings/PanelBackgroundRow.h"
#include "settings/PanelSection.h"
#include "settings/SettingsControlRow.h"
#include "settings/SettingsStepper.h"
#include "settings/SettingsStepperField.h"
#include "settings/SwitcherPositionRows.h"
#include "switcher/PanelWindows.h"
#include "ui-kit/PanelThemeGradient.h"
#include "ui-kit/PreferenceGroupIcon.h"

#include <QAbstractButton>
#include <QLabel>

#include <cmath>
#include <limits>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using platform::ScreenRect;
using Values = std::map<QString, std::optional<QString>>;

using PanelSectionTest = LookCardFixture;

TEST_F(PanelSectionTest, FreshCardShowsItsRowsWithTheSwitcherDefaultsAndWritesNothing)
{
    const auto card = shown<PanelSection>();
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("面板"));
    EXPECT_EQ(card->icon()->name(), QStringLiteral("rectangle.on.rectangle.circle.fill"));
    EXPECT_THAT(presentRowIds(*card),
                ElementsAre("switcher.panelBackground", "switcher.windowScope", "switcher.singleWindowPanel",
                            "switcher.batchActionIncludesSelected", "switcher.focusMode", "switcher.focusModeAction",
                            "switcher.glassPanelEnabled", "switcher.glassHighTransparency", "switcher.verticalPosition",
                            "switcher.offset", "switcher.splitLayoutStyle", "switcher.splitLayoutPosition"));
    // Twelve rows are present but eleven values are expected: "switcher.offset" is neither a
    // choice row nor a switch row, and `shownValues` reads just those two kinds.
    const Values expected = {
        {"switcher.panelBackground", "sunset"}, {"switcher.windowScope", "all"},
        {"switcher.singleWindowPanel", "true"}, {"switcher.batchActionIncludesSelected", "true"},
        {"switcher.focusMode", "false"}, {"switcher.focusModeAction", "hide"},
        {"switcher.glassPanelEnabled", "true"}, {"switcher.glassHighTransparency", "false"},
        {"switcher.verticalPosition", "center"}, {"switcher.splitLayoutStyle", "classic"},
        {"switcher.splitLayoutPosition", "center"},
    };
    EXPECT_EQ(shownValues(*card), expected);
    const SwitcherPositionRows& position = *card->positionRows();
    EXPECT_EQ(position.offsetRow()->title(), QStringLiteral("弹窗偏移"));
    EXPECT_EQ(position.offsetXField()->label(), QStringLiteral("X"));
    EXPECT_EQ(position.offsetYField()->label(), QStringLiteral("Y"));
    EXPECT_EQ(position.offsetXField()->numberLabel()->text(), QStringLiteral("0"));
    // The theme row offers the themes with their titles.
    std::vector<SettingsChoiceOption> themes = card->backgroundRow()->options();
    // Stops the test on a wrong size, since the lines below index the first and the fourth option.
    ASSERT_EQ(themes.size(), 4u);
    EXPECT_EQ(themes[0], (SettingsChoiceOption{"none", "清透素璃"}));
    EXPECT_EQ(themes[3], (SettingsChoiceOption{"sunset", "晚霞余晖"}));
    // The write tap was set before the card was built, so this covers construction and showing as
    // well.
    EXPECT_TRUE(writes.isEmpty());
}

TEST_F(PanelSectionTest, SplitPositionIsDisabledExactlyWhileTheSplitStyleIsRadialAndKeepsItsValue)
{
    const auto card = shown<PanelSection>();
    SettingsChoiceRow* style = rowNamed(*card, PanelSection::kSplitStyleKey);
    SettingsChoiceRow* position = card->splitPositionRow();
    // "top" differs from the default "center", so a value that was kept can be told from one that
    // was reset.
    ASSERT_TRUE(position->picker()->choose(QStringLiteral("top")));

    ASSERT_TRUE(style->picker()->choose(QStringLiteral("radial")));
    EXPECT_FALSE(position->picker()->isEnabled());
    EXPECT_EQ(position->picker()->shownValue(), QStringLiteral("top"));
    ASSERT_TRUE(style->picker()->choose(QStringLiteral("classic")));
    EXPECT_TRUE(position->picker()->isEnabled());
    // The position is kept in the store as well as in the disabled picker; disabling the row must
    // not clear or rewrite it.
    EXPECT_EQ(defaults::string(QStringLiteral("switcher.splitLayoutPosition")), QStringLiteral("top"));

    // Only the exact text disables it.
    for (const char* other : {"Radial", "radial ", "ring"}) {
        // These go straight to the store, past the picker, and differ from "radial" by a capital,
        // a trailing space or the whole word.
        defaults::set(PanelSection::kSplitStyleKey, platform::Value(QString::fromLatin1(other)));
        EXPECT_TRUE(position->picker()->isEnabled()) << other;
    }
    defaults::set(PanelSection::kSplitStyleKey, platform::Value(QStringLiteral("radial")));
    EXPECT_FALSE(position->picker()->isEnabled());
}

TEST_F(PanelSectionTest, TheLiquidGlassSwitchNeedsMacOS26AndShowsItsStoredValueTheOtherIsAlwaysOperable)
{
    struct Case {
        int major, minor;
        bool liquidGlassEnabled;
    };
    // The major version decides: 25.9 is still off and 26.0 is already on.
    for (const Case c : {Case{15, 5, false}, Case{25, 9, false}, Case{26, 0, true}, Case{27, 1, true}}) {
        SCOPED_TRACE(QStringLiteral("%1.%2").arg(c.major).arg(c.minor).toStdString());
        sim.setOsVersion(c.major, c.minor);
        // Written in each round because the click below leaves the flag true on 26, which would
        // spoil the round for 27.
        defaults::set(QStringLiteral("switcher.glassPanelEnabled"), platform::Value(false));
        const auto card = shown<PanelSection>();
        const GlassPanelRows& glass = *card->glassRows();
        EXPECT_EQ(glass.liquidGlassRow()->toggle()->isEnabled(), c.liquidGlassEnabled);
        EXPECT_FALSE(glass.liquidGlassRow()->isOn());
        EXPECT_TRUE(glass.highTransparencyRow()->toggle()->isEnabled());
        // A click on the disabled switch changes nothing.
        scenario::clickWidget(*glass.liquidGlassRow()->toggle());
        // The flag starts as false, so a click that works makes it true and one on the disabled
        // switch leaves it false. The expected value is therefore the enabled state itself.
        EXPECT_EQ(defaults::flag(QStringLiteral("switcher.glassPanelEnabled")), std::optional<bool>(c.liquidGlassEnabled));
        scenario::clickWidget(*glass.highTransparencyRow()->toggle());
        EXPECT_EQ(defaults::flag(QStringLiteral("switcher.glassHighTransparency")), std::optional<bool>(true));
        // Without this the next round's click would turn the switch off again rather than on.
        defaults::remove(QStringLiteral("switcher.glassHighTransparency"));
    }
}

TEST_F(PanelSectionTest, AThemePickRedrawsEveryThemeBackgroundOnScreenAtOnce)
{
    const auto card = shown<PanelSection>();
    // Both gradients stand outside the card and exist before the pick, so a change in them comes
    // from the theme setting and not from being built afresh.
    PanelThemeGradient first;
    PanelThemeGradient second;
    EXPECT_EQ(first.currentLook().theme, PanelTheme::sunset);
    ASSERT_TRUE(card->backgroundRow()->picker()->choose(QStringLiteral("aurora")));
    EXPECT_EQ(defaults::string(kPanelBackgroundKey), QStringLiteral("aurora"));
    EXPECT_EQ(first.currentLook().theme, PanelTheme::aurora);
    EXPECT_EQ(second.currentLook().theme, PanelTheme::aurora);
}

TEST_F(PanelSectionTest, OffsetsShowTruncatedAndStepInsideTheRange)
{
    const auto card = shown<PanelSection>();
    SettingsStepperField& x = *card->positionRows()->offsetXField();
    const QString key = SwitcherPositionRows::kOffsetXKey;
    struct Case {
        platform::Value stored;
        QString shown;
        bool upEnabled, downEnabled;
        std::optional<double> afterUp, afterDown;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A step is 2 and starts from the stored value, not from the shown one: 3.7 shows as 3 but
    // goes up to 5.7. The result is then held within -500 to 500, so 499 goes to 500 and not 501,
    // and 777 goes to 500 by either arrow. An arrow is disabled when the value stands exactly at
    // its end. Showing cuts towards zero, hence -3 for -3.7, and 1e300 shows as the largest 64-bit
    // integer.
    const Case cases[] = {
        {platform::Value(3.7), "3", true, true, 5.7, 1.7},
        {platform::Value(-3.7), "-3", true, true, -1.7, -5.7},
        {platform::Value(499.0), "499", true, true, 500, 497},
        {platform::Value(500.0), "500", false, true, std::nullopt, 498},
        {platform::Value(-500.0), "-500", true, false, -498, std::nullopt},
        // Stored past the range by other means: shown as it is; either arrow takes it to the end.
        {platform::Value(777.0), "777", true, true, 500, 500},
        {platform::Value(-901.5), "-901", true, true, -500, -500},
        // No finite number, or no number: read as 0, stepped from 0.
        {platform::Value(nan), "0", true, true, 2, -2},
        {platform::Value(QStringLiteral("left")), "0", true, true, 2, -2},
        {platform::Value(1e300), "9223372036854775807", true, true, 500, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // The value is stored again for each direction, because the first click has moved it.
        for (bool up : {true, false}) {
            defaults::set(key, c.stored);
            EXPECT_EQ(x.numberLabel()->text(), c.shown);
            EXPECT_EQ(x.stepper()->upArrow()->isEnabled(), c.upEnabled);
            EXPECT_EQ(x.stepper()->downArrow()->isEnabled(), c.downEnabled);
            // The setup write above is noted too and would make the empty check below fail.
            writes.clear();
            scenario::clickWidget(up ? *x.stepper()->upArrow() : *x.stepper()->downArrow());
            const std::optional<double> expected = up ? c.afterUp : c.afterDown;
            if (expected) {
                EXPECT_NEAR(defaults::doubleValue(key), *expected, 1e-9);
                // The label is cut in the same way after a step: 5.7 is stored while "5" is shown.
                EXPECT_EQ(x.numberLabel()->text(), QString::number(SettingsStepperField::truncated(*expected)));
            } else {
                // No expected value stands for a disabled arrow, and a click on it must write
                // nothing at all.
                EXPECT_TRUE(writes.isEmpty());
            }
        }
    }
}

TEST_F(PanelSectionTest, EachPressOrPositionChangeSlidesAnOpenPanelAnimatedWithoutOneTheValuesAreOnlyStored)
{
    const auto card = shown<PanelSection>();
    SwitcherPositionRows& rows = *card->positionRows();

    // No panel: the call is made and only the values are stored.
    scenario::clickWidget(*rows.offsetXField()->stepper()->upArrow());
    // The call is traced even with no panel to move, so the trace counts requests to place the
    // panel, not actual moves.
    EXPECT_EQ(entriesNamed(QStringLiteral("applyPanelFrame")).size(), 1u);
    EXPECT_EQ(defaults::doubleValue(SwitcherPositionRows::kOffsetXKey), 2);
    EXPECT_FALSE(s.switcherWindow());

    open(3);
    env.advance(1);
    // Drops the press made without a panel and whatever opening traced, so the counts below start
    // at zero.
    entries.clear();
    const ScreenRect start = panel().frame();
    // The X offset of 2 was stored before opening, so the starting frame already includes it and
    // later moves are measured from there.
    EXPECT_EQ(start, s.panelWindows().switcherPanelFrame(3, 165)); // opened at the new place

    // X up: 2 points right, animated over the resize duration of no change in size.
    const double duration = PanelWindows::panelResizeDuration(0, 0);
    scenario::clickWidget(*rows.offsetXField()->stepper()->upArrow());
    EXPECT_EQ(entriesNamed(QStringLiteral("applyPanelFrame")).size(), 1u);
    // Halfway through, the panel must be strictly between the two places; a jump straight to the
    // end would fail the upper bound.
    env.advance(duration / 2);
    EXPECT_GT(panel().frame().x, start.x);
    EXPECT_LT(panel().frame().x, start.x + 2);
    // With the half before it, this makes one and a half durations, past the end of the slide.
    env.advance(duration);
    EXPECT_EQ(panel().frame(), (ScreenRect{start.x + 2, start.y, start.width, start.height}));

    // Y up: 2 points up (y grows upwards).
    scenario::clickWidget(*rows.offsetYField()->stepper()->upArrow());
    env.advance(1);
    EXPECT_EQ(panel().frame(), (ScreenRect{start.x + 2, start.y + 2, start.width, start.height}));

    // The vertical position: the panel slides to the top.
    ASSERT_TRUE(rows.positionRow()->picker()->choose(QStringLiteral("top")));
    env.advance(1);
    EXPECT_EQ(panel().frame(), s.panelWindows().switcherPanelFrame(3, 165));
    EXPECT_GT(panel().frame().y, start.y + 2);
    // Three calls since the trace was cleared: the X press, the Y press and the position change.
    EXPECT_EQ(entriesNamed(QStringLiteral("applyPanelFrame")).size(), 3u);

    // A pick of the value shown, or a write that changes nothing, calls nothing.
    ASSERT_TRUE(rows.positionRow()->picker()->choose(QStringLiteral("top")));
    // The Y press above has already stored 2, so this write is no change.
    defaults::set(SwitcherPositionRows::kOffsetYKey, platform::Value(2.0));
    EXPECT_EQ(entriesNamed(QStringLiteral("applyPanelFrame")).size(), 3u);

    // Rows off screen do not act.
    card->hide();
    // 40 differs from the stored 2, so it is the hidden card, and not an equal value, that holds
    // the call back.
    defaults::set(SwitcherPositionRows::kOffsetYKey, platform::Value(40.0));
    EXPECT_EQ(entriesNamed(QStringLiteral("applyPanelFrame")).size(), 3u);
}

} // namespace
} // namespace velmor::test
