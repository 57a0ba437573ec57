#include "settings/WindowExclusionRulesSection.h"

#include "platform/defaults/Defaults.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/WindowingBackend.h"
#include "platform/system/Pasteboard.h"
#include "services/LocalizationObserver.h"
#include "services/SwitcherSettings.h"
#include "settings/ExclusionRecords.h"
#include "settings/SettingsSheetFrame.h"
#include "settings/SettingsSheetLayer.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsSymbolButton.h"
#include "settings/SettingsToggleRow.h"
#include "settings/WindowExclusionRuleEditor.h"
#include "settings/WindowExclusionRuleRow.h"
#include "support/SimEnvironment.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

WindowExclusionRule storedRule(const char* bundle, bool enabled = true)
{
    WindowExclusionRule rule;
    rule.id = QUuid::createUuid();
    rule.bundleID = QString::fromUtf8(bundle);
    rule.enabled = enabled;
    return rule;
}

QString upper(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// The card over the stored lists, shown on its own (its sheets cover it), with a pasteboard of our own.
class WindowExclusionRulesCardTest : public SimTest {
protected:
    void SetUp() override { previous = system::installPasteboard(&pasteboard); }
    void TearDown() override
    {
        card.reset();
        system::installPasteboard(previous);
    }

    WindowExclusionRulesSection& shown()
    {
        card = std::make_unique<WindowExclusionRulesSection>();
        card->setAttribute(Qt::WA_DontShowOnScreen);
        card->resize(379, 400);
        card->show();
        return *card;
    }
    static QAbstractButton* footer(const WindowExclusionRulesSection& section, const char* label)
    {
        return section.sheet()->footerButton(QString::fromUtf8(label));
    }

    sim::MemoryPasteboard pasteboard;
    system::Pasteboard* previous = nullptr;
    std::unique_ptr<WindowExclusionRulesSection> card;
};

TEST_F(WindowExclusionRulesCardTest, TheListShowsTheStoredRulesWithLinesBetweenThemOnly)
{
    WindowExclusionRulesSection& section = shown();
    EXPECT_EQ(section.gateRow()->objectName(), QStringLiteral("switcher.windowExclusion.enabled"));
    EXPECT_FALSE(section.gateRow()->isOn()); // off until the user turns it on
    EXPECT_EQ(section.list()->height(), 150);
    EXPECT_EQ(section.list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(section.rows().empty());
    EXPECT_TRUE(section.emptyText()->isVisibleTo(&section));
    EXPECT_EQ(section.emptyText()->text(), QStringLiteral("暂无剔除规则，点右上角 + 新建或粘贴特征"));

    struct Case {
        size_t rules;
        int lines;
    };
    for (const Case c : {Case{1, 0}, Case{3, 2}}) {
        std::vector<WindowExclusionRule> rules;
        for (size_t i = 0; i < c.rules; ++i) rules.push_back(storedRule("com.x", i != 1));
        SwitcherSettings::saveExclusionRules(rules);
        section.removeRule(QUuid::createUuid()); // any write of the card draws the list again, on the next turn
        env.settle();
        ASSERT_EQ(section.rows().size(), c.rules);
        EXPECT_EQ(section.dottedLineCount(), c.lines);
        EXPECT_FALSE(section.emptyText()->isVisibleTo(&section));
    }
    const screens::Appearance appearance = effectiveAppearance(section);
    EXPECT_EQ(section.rows()[0]->summaryColor(), DynamicColor::label().resolved(appearance));
    EXPECT_EQ(section.rows()[1]->summaryColor(), DynamicColor::secondaryLabel().resolved(appearance));
    EXPECT_FALSE(section.rows()[1]->enabledSwitch()->isChecked());
    EXPECT_EQ(section.rows()[0]->objectName(), QStringLiteral("rule.") + upper(section.rows()[0]->rule().id));
}

TEST_F(WindowExclusionRulesCardTest, ARedrawKeepsTheRowsOfRulesStoredAsDrawnAndALanguageChangeRedrawsThemAll)
{
    const WindowExclusionRule a = storedRule("com.a");
    const WindowExclusionRule b = storedRule("com.b");
    SwitcherSettings::saveExclusionRules({a, b});
    WindowExclusionRulesSection& section = shown();
    ASSERT_EQ(section.rows().size(), 2u);
    WindowExclusionRuleRow* first = section.rows()[0];
    WindowExclusionRuleRow* second = section.rows()[1];

    section.setRuleEnabled(false, b.id);
    env.settle();
    ASSERT_EQ(section.rows().size(), 2u);
    EXPECT_EQ(section.rows()[0], first);
    EXPECT_NE(section.rows()[1], second); // drawn anew, showing the rule off
    EXPECT_FALSE(section.rows()[1]->rule().enabled);
    EXPECT_EQ(section.dottedLineCount(), 1);

    // The summaries are worded in the language: none is kept.
    first = section.rows()[0];
    LocalizationObserver::setLanguage(AppLanguage::en);
    env.settle();
    ASSERT_EQ(section.rows().size(), 2u);
    EXPECT_NE(section.rows()[0], first);
    EXPECT_EQ(section.dottedLineCount(), 1);
    LocalizationObserver::setLanguage(AppLanguage::system);
}

TEST_F(WindowExclusionRulesCardTest, TheDraftsCountIsTheOneOfTheLastRedraw)
{
    SwitcherSettings::saveExclusionDrafts({draftWith("com.a", "A", "a", 1, 1, 0, 1)});
    WindowExclusionRulesSection& section = shown();
    EXPECT_EQ(section.draftsButton()->toolTip(), QStringLiteral("采集草稿（1 条）"));
    EXPECT_EQ(section.pasteButton()->toolTip(), QStringLiteral("从剪贴板粘贴特征"));
    EXPECT_EQ(section.newButton()->toolTip(), QStringLiteral("新建剔除规则"));
    // Captured in the switcher meanwhile: shown at the next redraw.
    SwitcherSettings::saveExclusionDrafts({draftWith("com.b", "B", "b", 1, 1, 0, 2), draftWith("com.a", "A", "a", 1, 1, 0, 1)});
    EXPECT_EQ(section.draftsButton()->toolTip(), QStringLiteral("采集草稿（1 条）"));
    section.openDrafts();
    footer(section, "完成")->click();
    env.settle();
    EXPECT_EQ(section.draftsButton()->toolTip(), QStringLiteral("采集草稿（2 条）"));
}

TEST_F(WindowExclusionRulesCardTest, ARowsSwitchAndRemoveButtonWriteTheListAtOnce)
{
    const WindowExclusionRule a = storedRule("com.a");
    const WindowExclusionRule b = storedRule("com.b");
    SwitcherSettings::saveExclusionRules({a, b});
    WindowExclusionRulesSection& section = shown();

    section.rows()[1]->enabledSwitch()->click();
    EXPECT_FALSE(SwitcherSettings::exclusionRules()[1].enabled);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[WindowExclusion] 规则启停 id=%1 enabled=false").arg(upper(b.id))));
    EXPECT_EQ(section.listRevision(), 1);
    env.settle();
    EXPECT_EQ(section.rows()[1]->summaryColor(), DynamicColor::secondaryLabel().resolved(effectiveAppearance(section)));

    // Removed elsewhere since it was drawn: the switch changes nothing and shows the rule as drawn.
    SwitcherSettings::saveExclusionRules({b});
    section.rows()[0]->enabledSwitch()->click();
    EXPECT_TRUE(section.rows()[0]->enabledSwitch()->isChecked());
    EXPECT_EQ(section.listRevision(), 1);

    section.rows()[0]->removeButton()->click();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[WindowExclusion] 移除规则 id=%1 剩余=1").arg(upper(a.id))));
    EXPECT_EQ(section.listRevision(), 2);
    env.settle();
    ASSERT_EQ(section.rows().size(), 1u);
    EXPECT_EQ(section.rows()[0]->rule().id, b.id);
}

TEST_F(WindowExclusionRulesCardTest, TheEditorIsOneSheetAtATimeAndOnlyASaveRedraws)
{
    const WindowExclusionRule a = storedRule("com.a");
    SwitcherSettings::saveExclusionRules({a});
    WindowExclusionRulesSection& section = shown();

    section.newButton()->click();
    ASSERT_NE(section.sheet(), nullptr);
    ASSERT_TRUE(section.editorRule());
    EXPECT_NE(section.editorRule()->id, a.id);
    EXPECT_TRUE(section.editorRule()->enabled);
    EXPECT_FALSE(section.editorRule()->hasCriterion());
    // Window-modal: the sheet lies on a layer over the whole window, centred.
    auto* layer = dynamic_cast<SettingsSheetLayer*>(section.sheet()->parentWidget());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->geometry(), section.rect());
    EXPECT_EQ(section.sheet()->width(), 440);
    SettingsSheetFrame* first = section.sheet();
    section.openDrafts(); // the editor is up: no second sheet
    EXPECT_EQ(section.sheet(), first);
    EXPECT_FALSE(section.showDrafts());

    footer(section, "取消")->click();
    EXPECT_EQ(section.sheet(), nullptr);
    EXPECT_FALSE(section.editorRule());
    EXPECT_EQ(section.listRevision(), 0);

    section.rows()[0]->editButton()->click();
    ASSERT_TRUE(section.editorRule());
    EXPECT_EQ(section.editorRule()->id, a.id);
    auto* editor = dynamic_cast<WindowExclusionRuleEditor*>(section.sheet());
    ASSERT_NE(editor, nullptr);
    editor->field(QStringLiteral("titleText"))->setText(QStringLiteral("Inbox"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor->field(QStringLiteral("titleText")), &enter);
    EXPECT_EQ(section.listRevision(), 1);
    EXPECT_EQ(section.sheet(), nullptr);
    env.settle();
    ASSERT_EQ(section.rows().size(), 1u);
    EXPECT_EQ(section.rows()[0]->summaryLabel()->text(), QStringLiteral("com.a · 标题包含「Inbox」"));
}

TEST_F(WindowExclusionRulesCardTest, TheDraftsSheetRedrawsTheCardOnlyWhenItCloses)
{
    SwitcherSettings::saveExclusionDrafts({draftWith("com.a", "A", "a", 1, 1, 0, 1)});
    WindowExclusionRulesSection& section = shown();
    section.draftsButton()->click();
    ASSERT_TRUE(section.showDrafts());
    auto* drafts = dynamic_cast<WindowExclusionDraftsSheet*>(section.sheet());
    ASSERT_NE(drafts, nullptr);
    drafts->adoptButton(0)->click();
    EXPECT_EQ(SwitcherSettings::exclusionRules().size(), 1u);
    EXPECT_TRUE(section.rows().empty()); // stored, not yet drawn
    EXPECT_EQ(section.listRevision(), 0);

    footer(section, "完成")->click(); // the change it reports, and its close
    EXPECT_EQ(section.listRevision(), 2);
    EXPECT_FALSE(section.showDrafts());
    EXPECT_EQ(section.sheet(), nullptr);
    env.settle();
    EXPECT_EQ(section.rows().size(), 1u);
}

TEST_F(WindowExclusionRulesCardTest, APasteTellsItsOutcomeInAnAlertOnTheNextTurn)
{
    WindowExclusionRulesSection& section = shown();
    const WindowExclusionDraft draft = draftWith("com.x", "X", "T", 800, 600, 0, 5);
    pasteboard.setString(QString::fromUtf8(QJsonDocument(draft.toJson()).toJson(QJsonDocument::Compact)));
    section.pasteButton()->click();
    EXPECT_EQ(section.alertMessage(), QStringLiteral("已导入 1 条剔除规则"));
    EXPECT_TRUE(sim.windowing().alertsShown().empty());

    env.settle();
    EXPECT_EQ(section.rows().size(), 1u);
    ASSERT_EQ(sim.windowing().alertsShown().size(), 1u);
    const screens::AlertSpec& alert = sim.windowing().alertsShown()[0];
    EXPECT_EQ(alert.messageText, QStringLiteral("提示"));
    EXPECT_EQ(alert.informativeText, QStringLiteral("已导入 1 条剔除规则"));
    ASSERT_EQ(alert.buttons.size(), 1u);
    EXPECT_EQ(alert.buttons[0].title, QStringLiteral("确定"));
    EXPECT_FALSE(section.alertMessage()); // closing the alert clears it

    section.pasteButton()->click(); // the same features again: nothing added, the alert still shown
    env.settle();
    ASSERT_EQ(sim.windowing().alertsShown().size(), 2u);
    EXPECT_EQ(sim.windowing().alertsShown()[1].informativeText, QStringLiteral("已导入 0 条剔除规则"));
    EXPECT_EQ(SwitcherSettings::exclusionRules().size(), 1u);
}

} // namespace
} // namespace velmor::test
