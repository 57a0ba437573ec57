/*
 * Follows a rule through its editor, from the text in the fields to the stored list. Number texts
 * are first checked on their own through the static parser; the other tests fill an editor, save
 * or leave it, and read the rules back from SwitcherSettings. The rule's id decides the outcome of
 * a save: a stored rule with that id is replaced in its place, otherwise the edited one is
 * appended. Counters in the fixture tell a save, which also closes, from a mere close.
 */
#include "settings/WindowExclusionRuleEditor.h"

#include "services/SwitcherSettings.h"
#include "settings/SettingsPopUpButton.h"
#include "support/SimEnvironment.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

TEST(WindowExclusionRuleEditorIntegerTest, OnlyASignedDecimalIntegerAmidSpacesAndTabsCounts)
{
    struct Case {
        const char* text;
        std::optional<int64_t> expected;
    };
    // Spaces and tabs around the number are dropped, but a line break is not, nor is a space
    // between digits. Full-width digits are refused although they are Unicode digits. Both ends of
    // int64_t parse, while 9223372036854775808, one past the maximum, gives nullopt instead of
    // wrapping or being clamped.
    const Case cases[] = {
        {" 800 ", 800}, {"+5", 5}, {"-1", -1}, {"007", 7}, {"\t42\t", 42}, {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN}, {"", std::nullopt}, {"   ", std::nullopt}, {"800px", std::nullopt},
        {"-", std::nullopt}, {"+", std::nullopt}, {"1 0", std::nullopt}, {"8.5", std::nullopt},
        {"８００", std::nullopt}, {"9223372036854775808", std::nullopt}, {"\n800", std::nullopt}, {"800\n", std::nullopt},
        {"0x10", std::nullopt}, {"--1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WindowExclusionRuleEditor::optionalInteger(QString::fromUtf8(c.text)), c.expected);
    }
}

// The editor over a stored list, its closing and its callback counted.
class WindowExclusionRuleEditorTest : public SimTest {
protected:
    // Builds a rule without saving it; a test that needs it in the store saves it itself. Each
    // call makes a new id, so two results differ in nothing else.
    WindowExclusionRule storedRule()
    {
        WindowExclusionRule rule;
        rule.id = QUuid::createUuid();
        rule.bundleID = QStringLiteral("com.x");
        rule.titleText = QStringLiteral("Untitled");
        rule.width = 800;
        return rule;
    }
    std::unique_ptr<WindowExclusionRuleEditor> editor(const WindowExclusionRule& rule)
    {
        auto sheet = std::make_unique<WindowExclusionRuleEditor>(rule, [this] { ++savedCalls; });
        // Closing only counts, so the editor is still there after a save and its hint can be read.
        sheet->dismiss = [this] { ++closed; };
        return sheet;
    }
    static void type(WindowExclusionRuleEditor& sheet, const char* field, const QString& text)
    {
        // Replaces the whole text at once. The field name must be one the editor knows, since the
        // result is used unchecked.
        sheet.field(QString::fromLatin1(field))->setText(text);
    }
    static void press(QWidget& target, int key)
    {
        // sendEvent delivers before it returns and does not take ownership, so the event can live
        // on the stack and the effect can be checked right after.
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &down);
    }
    // The log writes ids in upper case without braces, while QUuid gives lower case.
    static QString upperId(const WindowExclusionRule& rule) { return rule.id.toString(QUuid::WithoutBraces).toUpper(); }

    int savedCalls = 0;
    int closed = 0;
};

TEST_F(WindowExclusionRuleEditorTest, FieldsStartFromTheRule)
{
    const auto sheet = editor(storedRule());
    EXPECT_EQ(sheet->width(), 440);
    EXPECT_EQ(sheet->widthText(), QStringLiteral("800"));
    // The rule has no height: the field stays empty, showing its placeholder, and not "0".
    EXPECT_EQ(sheet->heightText(), QString());
    EXPECT_FALSE(sheet->field(QStringLiteral("heightText"))->placeholderText().isEmpty());
    EXPECT_EQ(sheet->titleMatchPicker()->shownValue(), QStringLiteral("contains"));
    EXPECT_FALSE(sheet->showInvalidHint());
}

TEST_F(WindowExclusionRuleEditorTest, SaveTrimsReplacesByIdAndClosesOnce)
{
    const WindowExclusionRule first = storedRule();
    // Equal to the first but for the id, so only a lookup by id can change the second and leave
    // the first as it was.
    const WindowExclusionRule second = storedRule();
    SwitcherSettings::saveExclusionRules({first, second});
    const auto sheet = editor(second);
    type(*sheet, "bundleID", QStringLiteral("  com.apple.Safari \n"));
    // The editor trims the title, unlike the adoption of a draft, which keeps the spaces around
    // it.
    type(*sheet, "titleText", QStringLiteral("\tInbox "));
    type(*sheet, "widthText", QStringLiteral(" 900 "));
    // An empty number field means no criterion. It is not a bad number, so the hint must stay off.
    type(*sheet, "heightText", QString());
    type(*sheet, "layerText", QStringLiteral("-1"));
    sheet->titleMatchPicker()->choose(QStringLiteral("regex"));
    sheet->save();

    const std::vector<WindowExclusionRule> rules = SwitcherSettings::exclusionRules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0], first);
    EXPECT_EQ(rules[1].id, second.id);
    EXPECT_EQ(rules[1].bundleID, QStringLiteral("com.apple.Safari"));
    EXPECT_EQ(rules[1].titleText, QStringLiteral("Inbox"));
    EXPECT_EQ(rules[1].titleMatch, WindowExclusionTitleMatch::regex);
    EXPECT_EQ(rules[1].width, 900);
    EXPECT_EQ(rules[1].height, std::nullopt);
    EXPECT_EQ(rules[1].windowLayer, -1);
    EXPECT_FALSE(sheet->showInvalidHint());
    EXPECT_EQ(savedCalls, 1);
    EXPECT_EQ(closed, 1);
    const QStringList lines = env.log.matching(QStringLiteral("[WindowExclusion]"));
    ASSERT_EQ(lines.size(), 1);
    // The line for an edit ends with the id; the one for a new rule goes on with the total.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[WindowExclusion] 编辑规则 id=") + upperId(second))) << lines[0].toStdString();
}

TEST_F(WindowExclusionRuleEditorTest, NewOrVanishedRuleIsAppendedAndBadNumbersAreDroppedWithTheHint)
{
    const WindowExclusionRule kept = storedRule();
    SwitcherSettings::saveExclusionRules({kept});
    WindowExclusionRule vanished = storedRule(); // edited while deleted elsewhere
    const auto sheet = editor(vanished);
    // The rule came with width 800. Bad text drops that value instead of keeping it, and the save
    // still goes through and closes.
    type(*sheet, "widthText", QStringLiteral("800px"));
    type(*sheet, "layerText", QStringLiteral("-"));
    press(*sheet->field(QStringLiteral("titleText")), Qt::Key_Return); // Return saves

    const std::vector<WindowExclusionRule> rules = SwitcherSettings::exclusionRules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[1].id, vanished.id);
    EXPECT_EQ(rules[1].width, std::nullopt);
    EXPECT_EQ(rules[1].windowLayer, std::nullopt);
    EXPECT_TRUE(sheet->showInvalidHint());
    EXPECT_EQ(savedCalls, 1);
    EXPECT_EQ(closed, 1);
    // The total counts the rule just added: one kept and one appended make 2.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[WindowExclusion] 新建规则 id=") + upperId(vanished) + QStringLiteral(" 总数=2")));

    // A fresh rule with every field empty is stored as it is.
    SwitcherSettings::saveExclusionRules({});
    WindowExclusionRule empty;
    empty.id = QUuid::createUuid();
    // This editor is a temporary, gone at the end of the statement, so the save has to be complete
    // when save() returns.
    editor(empty)->save();
    ASSERT_EQ(SwitcherSettings::exclusionRules().size(), 1u);
    EXPECT_EQ(SwitcherSettings::exclusionRules()[0], empty);
    EXPECT_TRUE(env.hasLog(QStringLiteral("新建规则 id=") + upperId(empty) + QStringLiteral(" 总数=1")));
}

TEST_F(WindowExclusionRuleEditorTest, CancelAndEscapeStoreLogAndCallNothing)
{
    const WindowExclusionRule rule = storedRule();
    SwitcherSettings::saveExclusionRules({rule});
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "esc" : "cancel");
        const auto sheet = editor(rule);
        // Both ways out start from changed fields; without a change, an unwanted save would leave
        // the stored list looking the same.
        type(*sheet, "bundleID", QStringLiteral("com.changed"));
        sheet->titleMatchPicker()->choose(QStringLiteral("equal"));
        if (escape) press(*sheet->field(QStringLiteral("bundleID")), Qt::Key_Escape);
        else sheet->cancel();
    }
    EXPECT_EQ(SwitcherSettings::exclusionRules(), std::vector<WindowExclusionRule>{rule});
    EXPECT_EQ(savedCalls, 0);
    // One close for each pass of the loop, by Cancel and by Escape.
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(env.log.matching(QStringLiteral("[WindowExclusion]")).isEmpty());
}

} // namespace
} // namespace velmor::test
