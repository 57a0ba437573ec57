/*
 * Checks the key pictures shown in the lessons, from the data to the drawn caps. A picture is a
 * list of titled columns that hold captioned groups of caps with connectors between them. Plain
 * functions build it from a hot key, the modifiers held and the keys pressed, and the tests
 * flatten the result into one line of text to compare it. The view tests then feed such pictures,
 * or stored settings and simulated key events, to widgets and look at the caps' size, light and
 * animation.
 */
#include "tutorial/AllAppsHotkeyStepCard.h"

#include "launcher/KeyDisplay.h"
#include "platform/defaults/Defaults.h"
#include "platform/sim/EventsBackend.h"
#include "support/CapabilityOverlay.h"
#include "support/SimEnvironment.h"
#include "tutorial/TutorialTestApps.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/KeyIllustrationView.h"
#include "tutorial/KeycapView.h"
#include "tutorial/MainKeycapView.h"
#include "tutorial/ModifierFlagsObserver.h"
#include "tutorial/StepKeyIllustrations.h"
#include "ui-kit/KitRendering.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmor {
namespace {

using namespace events;
using Cap = KeyIllustration::Cap;
using Group = KeyIllustration::Group;
using Connector = KeyIllustration::Connector;

// A picture in one line: columns by "|", groups by their caption, caps lit in upper case.
QString sketch(const KeyIllustration& picture)
{
    QStringList columns;
    for (const auto& column : picture.columns) {
        QStringList items;
        for (const auto& item : column.items) {
            // An item is either a connector or a group, so whatever gets past this branch can be
            // read as a group.
            if (const auto* c = std::get_if<Connector>(&item)) {
                items << (*c == Connector::plus ? QStringLiteral("+") : QStringLiteral("or"));
                continue;
            }
            const auto& group = std::get<Group>(item);
            QStringList caps;
            for (const Cap& cap : group.caps) {
                // Modifiers are written as symbol and name, other keys in brackets. The brackets
                // keep a cap with an empty label visible in the text, as [].
                const QString text = cap.modifier ? cap.symbol + cap.name : QStringLiteral("[") + cap.label + QStringLiteral("]");
                // A lit cap gets a star in front; its text is otherwise unchanged.
                caps << (cap.highlight ? QStringLiteral("*") + text : text);
            }
            // A group without caps still writes its caption and colon, so a hot key without
            // modifiers reads as the caption, a colon and then the plus.
            items << group.caption + QStringLiteral(":") + caps.join(QLatin1Char(' '));
        }
        columns << column.title + QStringLiteral(" ") + items.join(QStringLiteral(" "));
    }
    return columns.join(QStringLiteral(" | "));
}

TEST(AllAppsHotkeyStepCardTest, ShowsTheStoredModifierByPriorityAndLightsItOnlyByThatModifier)
{
    struct Case {
        const char* name;
        // The modifiers saved in the settings decide which cap is drawn; those held now decide
        // whether it is lit.
        ModifierFlags stored;
        ModifierFlags held;
        const char* symbol;
        bool lit;
    };
    // Option wins over command and over control, and command stands in when the setting has none
    // of the three. In the second row option is drawn, so holding command lights nothing. An extra
    // Caps Lock, as in the last row, does not keep the cap from lighting.
    const Case cases[] = {
        {"option + command shows option", kOptionFlag | kCommandFlag, kOptionFlag, "⌥", true},
        {"option + command, command held", kOptionFlag | kCommandFlag, kCommandFlag, "⌥", false},
        {"control", kControlFlag, kControlFlag, "⌃", true},
        {"control + option shows option", kControlFlag | kOptionFlag, kControlFlag, "⌥", false},
        {"shift only shows command", kShiftFlag, kShiftFlag, "⌘", false},
        {"shift only, command held", kShiftFlag, kCommandFlag, "⌘", true},
        {"nothing shows command", 0, kCommandFlag | kCapsLockFlag, "⌘", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ModifierItem shown = AllAppsHotkeyStepCard::shownModifier(c.stored);
        EXPECT_EQ(shown.symbol, QString::fromUtf8(c.symbol));
        const std::vector<Cap> caps = AllAppsHotkeyStepCard::illustrationFor(c.stored, c.held, false, false).caps();
        // The five caps are, in order: the modifier to hold, Tab, Tab again, the modifier to
        // release and esc.
        ASSERT_EQ(caps.size(), 5u);
        // The modifier shows twice (hold, release) and both caps follow the same key.
        for (size_t i : {size_t(0), size_t(3)}) {
            EXPECT_TRUE(caps[i].modifier);
            EXPECT_EQ(caps[i].symbol, shown.symbol);
            EXPECT_EQ(caps[i].highlight, c.lit);
        }
    }
    EXPECT_EQ(AllAppsHotkeyStepCard::shownModifier(kControlFlag).name, QStringLiteral("control"));
}

TEST(AllAppsHotkeyStepCardTest, HoldingTheModifierAndTheTriggerLightsFourCapsAndEscLightsAlone)
{
    // The last two arguments are the trigger key and esc. The trigger lights both Tab caps and the
    // modifier lights its two, which makes the four; esc has a single cap.
    EXPECT_EQ(sketch(AllAppsHotkeyStepCard::illustrationFor(kCommandFlag, kCommandFlag, true, false)),
              QStringLiteral("第一步 按住:*⌘command + 按一下:*[Tab] | 第二步 继续按切换:*[Tab] | "
                             "第三步 松开确认:*⌘command or 关闭面板:[esc]"));
    EXPECT_EQ(sketch(AllAppsHotkeyStepCard::illustrationFor(kCommandFlag, 0, false, true)),
              QStringLiteral("第一步 按住:⌘command + 按一下:[Tab] | 第二步 继续按切换:[Tab] | "
                             "第三步 松开确认:⌘command or 关闭面板:*[esc]"));
}

class AllAppsHotkeyStepCardViewTest : public test::SimTest {
protected:
    void SetUp() override { test::ensureQtApplication(); }
};

TEST_F(AllAppsHotkeyStepCardViewTest, ReadsTheSettingsAtEveryRebuildAndAlwaysShowsTab)
{
    defaults::set(QStringLiteral("switcher.allAppsHotkey.modifiers"), platform::Value(int64_t(kOptionFlag)));
    // Key 49 is stored on purpose: the card takes the modifier from the settings but draws Tab
    // whatever key is saved.
    defaults::set(QStringLiteral("switcher.allAppsHotkey.keyCode"), platform::Value(int64_t(49)));
    sim.activateSelf();
    env.settle();
    ModifierFlagsObserver flags;
    flags.start();
    FirstLaunchHintSelection selection({}, DockApp{});
    AllAppsHotkeyStepCard card(flags, selection);
    EXPECT_EQ(card.illustration().caps()[0].symbol, QStringLiteral("⌥"));
    EXPECT_EQ(card.illustration().caps()[1].label, QStringLiteral("Tab"));

    // Changed in the settings: shown at the next key event.
    defaults::set(QStringLiteral("switcher.allAppsHotkey.modifiers"), platform::Value(int64_t(kControlFlag)));
    // This one event does two things: it makes the card read the settings again, and, as control
    // is now the modifier shown, it lights the caps at 0 and 3.
    sim.events().pressModifiers(kControlFlag);
    env.settle();
    ASSERT_EQ(card.caps().size(), 5u);
    EXPECT_EQ(card.illustration().caps()[0].symbol, QStringLiteral("⌃"));
    EXPECT_TRUE(card.caps()[0]->highlight());
    EXPECT_TRUE(card.caps()[3]->highlight());

    // The trigger's state comes from the selection and not from the modifier observer, so setting
    // it is enough to light both Tab caps.
    selection.setAllAppsMainKeyPressed(true);
    EXPECT_TRUE(card.caps()[1]->highlight());
    EXPECT_TRUE(card.caps()[2]->highlight());
    EXPECT_FALSE(card.caps()[4]->highlight());
}

TEST_F(AllAppsHotkeyStepCardViewTest, ALongCaptionWidensItsGroupAndTheColumnsStay28Apart)
{
    auto pictureWith = [](const QString& caption) {
        KeyIllustration picture = AllAppsHotkeyStepCard::illustrationFor(kCommandFlag, 0, false, false);
        // Changes the caption of the middle column's first group and nothing else, so a difference
        // in the layout comes from the text.
        std::get<Group>(picture.columns[1].items[0]).caption = caption;
        return picture;
    };
    KeyIllustrationView view(pictureWith(QStringLiteral("继续按切换")));
    test::renderView(view, view.sizeHint());
    const std::vector<QRect> before = view.columnRects();
    ASSERT_EQ(before.size(), 3u);

    view.setIllustration(pictureWith(QStringLiteral("Keep pressing Tab to move through every card")));
    test::renderView(view, view.sizeHint());
    const std::vector<QRect> after = view.columnRects();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_GT(after[1].width(), before[1].width() + 100) << "one line, not wrapped";
    for (const auto& rects : {before, after}) {
        // QRect's right is the last column inside the rectangle, hence the extra 1. A column from
        // 0 to 99 followed by one starting at 128 gives 128 - 99 - 1 = 28.
        EXPECT_EQ(rects[1].left() - rects[0].right() - 1, 28);
        EXPECT_EQ(rects[2].left() - rects[1].right() - 1, 28);
    }
    // The caps keep their box.
    for (KeycapView* cap : view.caps()) EXPECT_EQ(cap->size(), QSize(64 + 24, 52 + 24));
}

TEST_F(AllAppsHotkeyStepCardViewTest, ARelitPictureKeepsItsCapsAndSpringsThem)
{
    KeyIllustrationView view(AllAppsHotkeyStepCard::illustrationFor(kCommandFlag, 0, false, false));
    const std::vector<KeycapView*> caps = view.caps();
    // The two pictures have the same caps and differ in what is lit, so the view can update the
    // widgets it has.
    view.setIllustration(AllAppsHotkeyStepCard::illustrationFor(kCommandFlag, 0, true, false));
    // This compares pointers. Newly built caps would have no earlier state to spring from, and the
    // change of light would be a jump.
    EXPECT_EQ(view.caps(), caps);
    EXPECT_TRUE(caps[1]->isAnimating());
    env.advance(1);
    EXPECT_EQ(caps[1]->progress(), 1);
}

TEST(StepKeyIllustrationsTest, ModifierItemsFollowTheFixedOrderAndIgnoreOtherBits)
{
    std::vector<QString> symbols;
    // The flags are combined in another order than the expected one, and Caps Lock and the
    // function key produce no item.
    for (const ModifierItem& item : modifierItems(kCommandFlag | kShiftFlag | kOptionFlag | kControlFlag | kCapsLockFlag |
                                                  kFunctionFlag))
        symbols.push_back(item.symbol + item.name);
    EXPECT_THAT(symbols, testing::ElementsAre(QStringLiteral("⌃control"), QStringLiteral("⌥option"),
                                              QStringLiteral("⇧shift"), QStringLiteral("⌘command")));
    EXPECT_TRUE(modifierItems(kCapsLockFlag).empty());

    // A PC keyboard's caps carry the key's name alone.
    test::CapabilityOverlay pc({{system::Capability::pcKeyNames, true}});
    // The first half's symbols are still in the list and would be compared along with the new
    // ones.
    symbols.clear();
    for (const ModifierItem& item : modifierItems(kCommandFlag | kShiftFlag | kOptionFlag | kControlFlag))
        symbols.push_back(item.symbol + QLatin1Char('|') + item.name);
    EXPECT_THAT(symbols, testing::ElementsAre(QStringLiteral("Ctrl|"), QStringLiteral("Alt|"), QStringLiteral("Shift|"),
                                              QStringLiteral("Super|")));
    EXPECT_EQ(AllAppsHotkeyStepCard::shownModifier(kOptionFlag).symbol, QStringLiteral("Alt"));
}

TEST(StepKeyIllustrationsTest, EachLessonShowsItsColumnsAndLightsWhatIsHeld)
{
    // Shift and command together show that each cap is lit by its own key: with command held,
    // shift stays dark in both groups.
    const DockApp commandShiftTab = test::tutorialApp(QStringLiteral("com.example.mail"), 48, kCommandFlag | kShiftFlag);
    struct Case {
        const char* name;
        KeyIllustration picture;
        const char* expected;
    };
    // The braces hold the app, the modifiers held, whether its key is pressed and whether esc is
    // pressed. The action key's three flags light its cap, give esc a third column of its own, or
    // offer esc as an alternative in the second column. With all three off, as in the last row,
    // the picture has two columns and no esc.
    const Case cases[] = {
        {"switch, command held (shift not), both modifier groups lit together",
         switchAppKeys({commandShiftTab, kCommandFlag, false, false}),
         "第一步 按住:⇧shift *⌘command + 按一下:[Tab] | 第二步 松开确认:⇧shift *⌘command or 关闭面板:[esc]"},
        {"switch, a modifier outside the hot key lights nothing",
         switchAppKeys({commandShiftTab, kOptionFlag | kControlFlag, true, true}),
         "第一步 按住:⇧shift ⌘command + 按一下:*[Tab] | 第二步 松开确认:⇧shift ⌘command or 关闭面板:*[esc]"},
        {"switch, a key without modifiers and without a name of its own",
         switchAppKeys({test::tutorialApp(QStringLiteral("com.example.mail"), 200, 0), 0, false, false}),
         "第一步 按住: + 按一下:[Key 200] | 第二步 松开确认: or 关闭面板:[esc]"},
        {"minimize: three columns, no esc alternative",
         actionKeySteps({commandShiftTab, 0, false, false}, QStringLiteral("M"), QStringLiteral("最小化"), true, true, false),
         "第一步 按住:⇧shift ⌘command + 按一下:[Tab] | 第二步 最小化:*[M] | 第三步 关闭面板:[esc]"},
        {"close: two columns with the esc alternative",
         actionKeySteps({commandShiftTab, 0, false, true}, QStringLiteral("W"), QStringLiteral("关闭"), false, false, true),
         "第一步 按住:⇧shift ⌘command + 按一下:[Tab] | 第二步 关闭:[W] or 关闭面板:*[esc]"},
        {"a cleared action key is an empty cap",
         actionKeySteps({commandShiftTab, 0, false, false}, QString(), QStringLiteral("关闭"), false, false, false),
         "第一步 按住:⇧shift ⌘command + 按一下:[Tab] | 第二步 关闭:[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sketch(c.picture), QString::fromUtf8(c.expected));
    }
}

TEST(StepKeyIllustrationsTest, TheAppKeyCapShowsTheKeyNameNotTheStoredText)
{
    // Covers a key with a word for a name, key code 0 and, with 200, a code that falls back to its
    // number.
    for (KeyCode code : {KeyCode(48), KeyCode(0), KeyCode(122), KeyCode(200)}) {
        const std::vector<Cap> caps = switchAppKeys({test::tutorialApp(QStringLiteral("com.example.mail"), code, kCommandFlag), 0, false, false}).caps();
        // With command as the one modifier, cap 0 is that modifier and cap 1 is the app's key. The
        // expected text comes from the shared naming function, so the cap has to agree with it for
        // each code.
        EXPECT_EQ(caps[1].label, keyDisplayName(code));
    }
}

} // namespace
} // namespace velmor
