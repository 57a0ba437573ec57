#include "settings/WindowExclusionRuleEditor.h"

#include "services/SwitcherSettings.h"
#include "settings/ExclusionRecords.h"
#include "support/SimEnvironment.h"
#include "ui-kit/DynamicColor.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>

namespace velmor::test {
namespace {

using screens::Appearance;

class ExclusionSheetsAppearanceTest : public SimTest {
protected:
    void SetUp() override
    {
        ensureQtApplication();
        setAppearance(Appearance::dark);
    }
    void setAppearance(Appearance appearance)
    {
        sim.setAppearance(appearance);
        env.settle();
    }
};

// What a part draws on: the fill of the nearest view around it that fills its background, else the
// sheet's own.
QColor fillBehind(const QWidget& part, const QWidget& sheet, Appearance appearance)
{
    for (const QWidget* view = &part; view && view != &sheet; view = view->parentWidget())
        if (view->autoFillBackground()) return view->palette().color(view->backgroundRole());
    return DynamicColor::windowBackground().resolved(appearance);
}

// Text and lines stand out from their fill as the appearance draws them: lighter than the fill in
// the dark appearance, darker in the light one. A colour fixed for the light appearance is dark on
// the dark fill, and a light fill under light text hides it.
bool standsOut(const QColor& colour, const QColor& fill, Appearance appearance)
{
    const double a = colour.alphaF();
    const QColor drawn = QColor::fromRgbF(float(colour.redF() * a + fill.redF() * (1 - a)), float(colour.greenF() * a + fill.greenF() * (1 - a)),
                                          float(colour.blueF() * a + fill.blueF() * (1 - a)));
    const bool darkFill = qGray(fill.rgb()) < 128;
    if (darkFill != (appearance == Appearance::dark)) return false;
    return appearance == Appearance::dark ? qGray(drawn.rgb()) > qGray(fill.rgb()) : qGray(drawn.rgb()) < qGray(fill.rgb());
}

struct PartsSeen {
    QStringList texts;
    int dividers = 0;
};

// Checks every label and divider line of the sheet, hidden ones too, and says which it saw.
PartsSeen expectPartsStandOut(const QWidget& sheet, Appearance appearance)
{
    PartsSeen seen;
    for (const QFrame* part : sheet.findChildren<QFrame*>()) {
        const auto* label = qobject_cast<const QLabel*>(part);
        const bool line = part->frameShape() == QFrame::HLine;
        if (!label && !line) continue;
        const QColor colour = part->palette().color(QPalette::WindowText);
        const QColor fill = fillBehind(*part, sheet, appearance);
        EXPECT_TRUE(standsOut(colour, fill, appearance)) << (label ? label->text().toStdString() : "a divider") << " in "
                                                         << colour.name(QColor::HexArgb).toStdString() << " on "
                                                         << fill.name().toStdString();
        if (label) seen.texts << label->text();
        else ++seen.dividers;
    }
    return seen;
}

// Every caption, the "×", the switch's label, the invalid-number hint, the title and the dividers of
// the rule editor, and the titles, detail lines, empty-state text and dividers of the drafts sheet
// take the colour of the appearance the sheet draws in, and follow a change while the sheet is up.
TEST_F(ExclusionSheetsAppearanceTest, EveryTextAndDividerOfBothSheetsTakesTheAppearancesColour)
{
    WindowExclusionRule rule;
    rule.id = QUuid::createUuid();
    rule.width = 800;
    auto editor = std::make_unique<WindowExclusionRuleEditor>(rule, [] {});
    editor->dismiss = [] {}; // stays up after the save that shows the hint
    editor->field(QStringLiteral("heightText"))->setText(QStringLiteral("600pt"));
    editor->save();
    ASSERT_TRUE(editor->showInvalidHint());

    auto empty = std::make_unique<WindowExclusionDraftsSheet>([] {});
    SwitcherSettings::saveExclusionDrafts({draftWith(QStringLiteral("com.apple.Safari"), QStringLiteral("Safari"), {}, 900, 600, 0, 312),
                                           draftWith(QStringLiteral("com.apple.mail"), QStringLiteral("Mail"), QStringLiteral("Inbox"),
                                                     std::nullopt, std::nullopt, std::nullopt, 9)});
    auto drafts = std::make_unique<WindowExclusionDraftsSheet>([] {});

    struct Sheet {
        const char* name;
        const QWidget* sheet;
        std::vector<const char*> texts; // among the parts checked
        int dividers;
    };
    const Sheet sheets[] = {
        {"rule editor",
         editor.get(),
         {"编辑剔除规则", "App（留空则不限定 App）", "窗口标题（留空则不按标题判定）", "窗口尺寸（点，留空则不按尺寸判定）",
          "windowLayer 层级（留空则不按层级判定）", "×", "启用此规则", "尺寸与层级只能填写整数，无效输入已被忽略"},
         2},
        {"drafts sheet", drafts.get(), {"采集草稿", "（无标题窗口）", "Safari · 尺寸 900×600 · 层级 0 · windowID 312", "Inbox", "Mail · windowID 9"}, 3},
        {"empty drafts sheet", empty.get(), {"采集草稿", "暂无草稿：在切换器面板高亮卡片按 C 即可采集"}, 2},
    };
    for (Appearance appearance : {Appearance::dark, Appearance::light, Appearance::dark}) {
        setAppearance(appearance);
        for (const Sheet& sheet : sheets) {
            SCOPED_TRACE(std::string(sheet.name) + " " + screens::rawValue(appearance).toStdString());
            const PartsSeen seen = expectPartsStandOut(*sheet.sheet, appearance);
            for (const char* text : sheet.texts) EXPECT_TRUE(seen.texts.contains(QString::fromUtf8(text))) << text;
            EXPECT_EQ(seen.dividers, sheet.dividers);
        }
    }

    // Rows made again after an adoption take the colour of the moment too.
    drafts->adopt(drafts->drafts().front());
    const PartsSeen seen = expectPartsStandOut(*drafts, Appearance::dark);
    EXPECT_TRUE(seen.texts.contains(QStringLiteral("Inbox")));
}

} // namespace
} // namespace velmor::test
