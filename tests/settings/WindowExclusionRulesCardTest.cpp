#include "settings/WindowExclusionRulesSection.h"

#include "platform/defaults/Defaults.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/WindowingBackend.h"
#include "platform/system/Pasteboard.h"
#include "services/LocalizationObserver.h"
#include "services/SwitcherSettings.h"
#include "settings/ExclusionRecords.h"
#include "settings/SettingsCardList.h"
#include "settings/SettingsSheetFrame.h"
#include "settings/SettingsSheetLayer.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsSymbolButton.h"
#include "settings/SettingsToggleRow.h"
#include "settings/WindowExclusionRuleEditor.h"
#include "settings/WindowExclusionRuleRow.h"
#include "support/SimEnvironment.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PreferenceDottedLine.h"
#include "ui-kit/ViewAppearance.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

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

// `count` rules whose summaries take one line, two, or more than two (cut at two), one with line
// breaks in its title, some switched off.
std::vector<WindowExclusionRule> manyRules(int count)
{
    std::vector<WindowExclusionRule> rules;
    for (int i = 0; i < count; ++i) {
        WindowExclusionRule rule = storedRule("com.example.app", i % 7 != 3);
        switch (i % 5) {
        case 0: rule.titleText = QStringLiteral("Inbox %1").arg(i); break;
        case 1: rule.titleText = QStringLiteral("A helper window that has a long title, %1 — 一个标题很长的辅助窗口").arg(i); break;
        case 2: rule.titleText = QString(300, QLatin1Char('w')).replace(QLatin1String("wwwww"), QLatin1String("word ")); break;
        case 3: rule.titleText = QStringLiteral("first line\nsecond line\nthird line %1").arg(i); break;
        default: rule.width = 300 + i; rule.windowLayer = i % 3; break;
        }
        rules.push_back(rule);
    }
    return rules;
}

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

    static SettingsCardList& listOf(const WindowExclusionRulesSection& section)
    {
        return *static_cast<SettingsCardList*>(section.list());
    }
    // The rule drawn at `y` in the list's content, by where its row stands.
    static std::optional<size_t> ruleAt(const WindowExclusionRulesSection& section, int y)
    {
        for (size_t i = 0; i < section.drawnRuleCount(); ++i)
            if (listOf(section).rowFrame(i).contains(QPoint(1, y))) return i;
        return std::nullopt;
    }
    // The wheel over the list's view, `notches` toward the end.
    static void wheelDown(const WindowExclusionRulesSection& section, int notches)
    {
        QWidget* view = section.list()->viewport();
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        for (int i = 0; i < notches; ++i) {
            QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view, &wheel);
        }
    }
    // A press and release on the widget under `inView`, a point of the list's view.
    static QWidget* clickAt(const WindowExclusionRulesSection& section, QPoint inView)
    {
        QWidget* target = section.list()->viewport()->childAt(inView);
        if (!target) return nullptr;
        const QPointF local = target->mapFrom(section.list()->viewport(), QPointF(inView));
        QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, local, target->mapToGlobal(local), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
        return target;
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

// The list makes only the rows within reach of its view; each stands where the whole stack of rows
// would lay it out, so the list scrolls over the same content as before.
TEST_F(WindowExclusionRulesCardTest, OnlyTheRowsWithinReachAreMadeEachWhereTheWholeStackLaysItOut)
{
    const std::vector<WindowExclusionRule> rules = manyRules(60);
    SwitcherSettings::saveExclusionRules(rules);
    WindowExclusionRulesSection& section = shown();
    SettingsCardList& list = listOf(section);
    const int width = list.viewport()->width();

    // Every rule's row made and stacked with lines between, as the list once laid them all out.
    QWidget stack;
    stack.setAttribute(Qt::WA_DontShowOnScreen);
    auto* column = new QVBoxLayout(&stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    std::vector<WindowExclusionRuleRow*> whole;
    for (const WindowExclusionRule& rule : rules) {
        if (!whole.empty()) column->addWidget(new PreferenceDottedLine);
        whole.push_back(new WindowExclusionRuleRow(rule));
        column->addWidget(whole.back());
    }
    column->addStretch(1);
    stack.resize(width, 10);
    stack.show();
    column->activate();

    ASSERT_EQ(section.drawnRuleCount(), rules.size());
    for (size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(list.rowFrame(i), whole[i]->geometry()) << i;
    EXPECT_EQ(list.widget()->height(), whole.back()->geometry().bottom() + 1);

    const auto madeWhereTheyStand = [&] {
        for (const auto& [index, row] : list.madeRows()) {
            EXPECT_EQ(row->geometry(), list.rowFrame(index)) << index;
            EXPECT_EQ(static_cast<WindowExclusionRuleRow*>(row)->rule().id, rules[index].id) << index;
        }
    };
    const std::vector<WindowExclusionRuleRow*> first = section.rows();
    EXPECT_LT(first.size(), rules.size() / 2);
    EXPECT_EQ(section.dottedLineCount(), int(first.size()) - 1);
    madeWhereTheyStand();

    // Scrolled to the end: the rows at the top go, the ones at the end are made.
    wheelDown(section, 200);
    const QScrollBar& bar = *list.verticalScrollBar();
    EXPECT_EQ(bar.value(), bar.maximum());
    EXPECT_EQ(bar.maximum(), list.widget()->height() - list.viewport()->height());
    EXPECT_EQ(list.madeRows().rbegin()->first, rules.size() - 1);
    EXPECT_FALSE(list.madeRows().count(0));
    EXPECT_LT(section.rows().size(), rules.size() / 2);
    madeWhereTheyStand();
}

// After scrolling far, a click on a row's switch, edit or remove button acts on the rule drawn
// under the pointer, also in rows made anew on the way back; no other rule changes.
TEST_F(WindowExclusionRulesCardTest, AClickAfterScrollingFarActsOnTheRuleUnderThePointer)
{
    const std::vector<WindowExclusionRule> rules = manyRules(400);
    SwitcherSettings::saveExclusionRules(rules);
    WindowExclusionRulesSection& section = shown();
    SettingsCardList& list = listOf(section);

    // Down and back up part of the way: the rows in view now were made on the way back.
    wheelDown(section, 300);
    ASSERT_GT(list.verticalScrollBar()->value(), 3000);
    for (int i = 0; i < 40; ++i) {
        QWheelEvent up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list.viewport(), &up);
    }
    const int middle = list.viewport()->height() / 2;
    const std::optional<size_t> under = ruleAt(section, list.verticalScrollBar()->value() + middle);
    ASSERT_TRUE(under);
    const QRect frame = list.rowFrame(*under);
    const int rowMiddle = frame.center().y() - list.verticalScrollBar()->value();

    // The switch sits at the row's leading end.
    QWidget* target = clickAt(section, QPoint(WindowExclusionRuleRow::kSpacing, rowMiddle));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->objectName(), QStringLiteral("rule.%1.enabled").arg(upper(rules[*under].id)));
    std::vector<WindowExclusionRule> stored = SwitcherSettings::exclusionRules();
    ASSERT_EQ(stored.size(), rules.size());
    for (size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(stored[i].enabled, i == *under ? !rules[i].enabled : rules[i].enabled) << i;
    env.settle();

    // The edit button at the trailing end opens the editor over that rule.
    QWidget* edit = clickAt(section, QPoint(list.viewport()->width() - 16 - WindowExclusionRuleRow::kSpacing - 8, rowMiddle));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->objectName(), QStringLiteral("rule.%1.edit").arg(upper(rules[*under].id)));
    ASSERT_TRUE(section.editorRule());
    EXPECT_EQ(section.editorRule()->id, rules[*under].id);
    footer(section, "取消")->click();

    QWidget* remove = clickAt(section, QPoint(list.viewport()->width() - 8, rowMiddle));
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->objectName(), QStringLiteral("rule.%1.remove").arg(upper(rules[*under].id)));
    env.settle();
    stored = SwitcherSettings::exclusionRules();
    ASSERT_EQ(stored.size(), rules.size() - 1);
    EXPECT_TRUE(std::none_of(stored.begin(), stored.end(), [&](const WindowExclusionRule& r) { return r.id == rules[*under].id; }));
}

// A redraw keeps the view on the rules it showed: a rule removed above the view (or switched, or
// the first one in view removed) does not move the rules in view.
TEST_F(WindowExclusionRulesCardTest, ARedrawKeepsTheViewOnTheRulesItShowed)
{
    const std::vector<WindowExclusionRule> rules = manyRules(200);
    SwitcherSettings::saveExclusionRules(rules);
    WindowExclusionRulesSection& section = shown();
    SettingsCardList& list = listOf(section);
    ASSERT_TRUE(section.revealRule(rules[120].id));
    const auto shownRules = [&] {
        QStringList ids;
        const int top = list.verticalScrollBar()->value();
        for (const auto& [index, row] : list.madeRows()) {
            const QRect frame = row->geometry();
            if (frame.bottom() >= top && frame.top() < top + list.viewport()->height())
                ids << static_cast<WindowExclusionRuleRow*>(row)->rule().id.toString() + (static_cast<WindowExclusionRuleRow*>(row)->rule().enabled ? "+" : "-");
        }
        return ids;
    };
    const auto shownOffset = [&] {
        const std::optional<SettingsCardList::RowPosition> top = list.topRow();
        return top ? list.rowFrame(top->index).top() - list.verticalScrollBar()->value() : 0;
    };
    const QStringList before = shownRules();
    const int offset = shownOffset();
    ASSERT_GE(before.size(), 3);

    section.removeRule(rules[10].id);
    section.setRuleEnabled(!rules[30].enabled, rules[30].id);
    env.settle();
    EXPECT_EQ(shownRules(), before);
    EXPECT_EQ(shownOffset(), offset);

    // The first rule in view removed: the view starts at the rule that followed it.
    const size_t first = list.topRow()->index;
    const QUuid firstId = static_cast<WindowExclusionRuleRow*>(list.madeRows().at(first))->rule().id;
    const QUuid nextId = static_cast<WindowExclusionRuleRow*>(list.madeRows().at(first + 1))->rule().id;
    section.removeRule(firstId);
    env.settle();
    ASSERT_TRUE(list.topRow());
    EXPECT_EQ(static_cast<WindowExclusionRuleRow*>(list.madeRows().at(list.topRow()->index))->rule().id, nextId);
    EXPECT_EQ(list.topRow()->offset, 0);
}

// Tab walks the rules' switches in order past the rows made so far, scrolling each into view;
// the focused switch's row stays while the wheel takes the view away.
TEST_F(WindowExclusionRulesCardTest, TabWalksTheRulesSwitchesInOrderAndTheFocusedRowOutlivesScrolling)
{
    const std::vector<WindowExclusionRule> rules = manyRules(120);
    SwitcherSettings::saveExclusionRules(rules);
    WindowExclusionRulesSection& section = shown();
    SettingsCardList& list = listOf(section);
    section.rows().front()->enabledSwitch()->setFocus(Qt::TabFocusReason);
    const auto tab = [&](bool forward) {
        QKeyEvent key(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab, Qt::NoModifier);
        QCoreApplication::sendEvent(section.window()->focusWidget(), &key);
    };
    for (size_t i = 1; i < 40; ++i) {
        tab(true);
        QWidget* focus = section.window()->focusWidget();
        ASSERT_TRUE(focus);
        ASSERT_EQ(focus->objectName(), QStringLiteral("rule.%1.enabled").arg(upper(rules[i].id)));
        const QRect frame = list.rowFrame(i).translated(0, -list.verticalScrollBar()->value());
        EXPECT_TRUE(list.viewport()->rect().contains(frame)) << i;
    }
    tab(false);
    EXPECT_EQ(section.window()->focusWidget()->objectName(), QStringLiteral("rule.%1.enabled").arg(upper(rules[38].id)));

    QWidget* focused = section.window()->focusWidget();
    wheelDown(section, 300);
    EXPECT_TRUE(list.madeRows().count(38));
    EXPECT_EQ(section.window()->focusWidget(), focused);
    tab(true);
    EXPECT_EQ(section.window()->focusWidget()->objectName(), QStringLiteral("rule.%1.enabled").arg(upper(rules[39].id)));
    // Once the focus has moved on, the row it left goes with the next scroll out of reach.
    wheelDown(section, 300);
    EXPECT_FALSE(list.madeRows().count(38));
    EXPECT_TRUE(list.madeRows().count(39));
}

} // namespace
} // namespace velmor::test
