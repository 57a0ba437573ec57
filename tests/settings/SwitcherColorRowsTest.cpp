/*
 * Follows the title and selection colours of the names card from a press on the swatch, through
 * the popover's draft, to the hex text in the store. A draft reaches the row only through apply();
 * the row then stores its hex text, or removes the key when that text equals the default's. When
 * the store holds no readable colour, the swatch takes its colour from the theme of the card's
 * appearance. The write log is shared within a test, so tests that write while preparing clear it
 * before the step they measure.
 */
#include "platform/defaults/Defaults.h"
#include "scenario/WidgetClick.h"
#include "settings/LookCardFixture.h"
#include "settings/NameStyleSection.h"
#include "settings/SettingsColorRow.h"
#include "settings/SettingsColorSwatch.h"
#include "settings/SettingsRowTitle.h"
#include "settings/SwitcherColorRows.h"
#include "switcher-views/SwitcherTheme.h"
#include "ui-kit/ClipboardCategoryColorPopover.h"
#include "ui-kit/ViewAppearance.h"

namespace velmor::test {
namespace {

using screens::Appearance;

const QString kTitleColor = QStringLiteral("switcher.titleColor");
const QString kSelectionColor = QStringLiteral("switcher.selectionColor");

class SwitcherColorRowsTest : public LookCardFixture {
protected:
    void SetUp() override
    {
        card = shown<NameStyleSection>();
        title = card->colorRows()->titleColorRow();
        selection = card->colorRows()->selectionColorRow();
    }

    // The swatch's press, the draft edited, then OK.
    static void confirm(SettingsColorRow& row, const std::function<void(ClipboardCategoryColorPopover&)>& edit)
    {
        // The press creates and opens the popover, so it has to come before the edit. A failed
        // ASSERT here leaves only this helper, and the calling test goes on.
        scenario::clickWidget(*row.swatch());
        ASSERT_NE(row.popover(), nullptr);
        EXPECT_TRUE(row.showPopover());
        edit(*row.popover());
        row.popover()->apply();
        EXPECT_FALSE(row.showPopover());
    }

    // Needs a colour with sRGB components, since hexString() gives nothing for others and the
    // result is dereferenced unchecked. Comparing texts avoids differences in how two QColor
    // values hold the same colour.
    static QString hex(const QColor& color) { return *Color(color).hexString(); }

    std::unique_ptr<NameStyleSection> card;
    // Both rows belong to the card and are valid only as long as it lives.
    SettingsColorRow* title = nullptr;
    SettingsColorRow* selection = nullptr;
};

TEST_F(SwitcherColorRowsTest, WithNothingStoredTheSwatchesShowTheThemeColoursOfTheAppearanceAndFollowIt)
{
    // Dark comes twice so that the change is tried in both directions, dark to light and light to
    // dark.
    for (Appearance appearance : {Appearance::dark, Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(screens::rawValue(appearance).toStdString());
        setForcedAppearance(*card, appearance);
        const SwitcherTheme& theme = SwitcherTheme::forScheme(appearance);
        EXPECT_EQ(hex(title->swatch()->color()), hex(theme.text));
        EXPECT_EQ(hex(selection->swatch()->color()), hex(theme.selectedStroke));
        // The row still reports no colour of its own, which shows that the swatch's colour comes
        // from the theme.
        EXPECT_FALSE(title->currentColor());
    }
    // The alpha pair comes last: D9 is 217 of 255, about 85 percent opaque.
    EXPECT_EQ(hex(SwitcherTheme::dark().selectedStroke), QStringLiteral("#70ABFFD9"));
    EXPECT_TRUE(writes.isEmpty());
}

TEST_F(SwitcherColorRowsTest, ConfirmingStoresTheHexTextAndTheDefaultsHexRemovesTheKey)
{
    // The default's hex depends on the appearance, so it is pinned before that text is read.
    setForcedAppearance(*card, Appearance::light);
    const QString lightText = hex(SwitcherTheme::light().text);
    struct Case {
        const char* name;
        std::function<void(ClipboardCategoryColorPopover&)> edit;
        std::optional<QString> stored;
    };
    // A component of 0.5 becomes 80 in hex, giving FF8000 for the green part and a trailing 80 for
    // the alpha. A fully opaque colour leaves the alpha pair out. Picking the default's own colour
    // by hand ends like a reset: the comparison is by text, and the key goes.
    const Case cases[] = {
        {"opaque", [](auto& p) { p.setDraft(Color::sRGB(1, 0.5, 0)); }, QStringLiteral("#FF8000")},
        {"half transparent", [](auto& p) { p.setDraft(Color::sRGB(1, 0, 0, 0.5)); }, QStringLiteral("#FF000080")},
        {"the default's hex", [&](auto& p) { p.setDraft(*Color::fromHex(lightText)); }, std::nullopt},
        {"restore default", [](auto& p) { p.resetToDefault(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a stored colour, so that a removed key can be told from one that
        // was never there. The log is cleared after this write, leaving only what the confirmation
        // does.
        defaults::set(kTitleColor, platform::Value(QStringLiteral("#123456")));
        title->load();
        writes.clear();
        confirm(*title, c.edit);
        EXPECT_EQ(defaults::string(kTitleColor), c.stored);
        // Removing the key is logged as a write too, so the count is one in all four cases.
        EXPECT_EQ(writes.count(kTitleColor), 1);
        EXPECT_FALSE(writes.contains(kSelectionColor)); // the other row's key is never touched
    }
    // What was applied shows at once; the default when the key went.
    confirm(*title, [](auto& p) { p.setDraft(Color::sRGB(0, 0, 1)); });
    EXPECT_EQ(hex(title->swatch()->color()), QStringLiteral("#0000FF"));
    confirm(*title, [](auto& p) { p.resetToDefault(); });
    EXPECT_EQ(hex(title->swatch()->color()), lightText);
    // A colour without sRGB components has no text: the key goes, the row holds the colour.
    defaults::set(kTitleColor, platform::Value(QStringLiteral("#123456")));
    title->apply(Color());
    EXPECT_FALSE(defaults::exists(kTitleColor));
    // The optional is set but holds a colour without components, which differs from having no
    // colour. Row and store disagree here: the row keeps what it was given although the key is
    // gone.
    EXPECT_EQ(title->currentColor(), std::optional<Color>(Color()));
}

TEST_F(SwitcherColorRowsTest, ClosingWithoutConfirmingAppliesNothing)
{
    defaults::set(kSelectionColor, platform::Value(QStringLiteral("#ABCDEF")));
    selection->load();
    writes.clear();
    scenario::clickWidget(*selection->swatch());
    ASSERT_NE(selection->popover(), nullptr);
    // The draft differs from the stored colour, so a cancel that let it through would show in the
    // log and on the swatch.
    selection->popover()->setDraft(Color::sRGB(1, 0, 0));
    selection->popover()->cancel();
    EXPECT_FALSE(selection->showPopover());
    // A click outside closes it too.
    scenario::clickWidget(*selection->swatch());
    ASSERT_NE(selection->popover(), nullptr);
    selection->popover()->setDraft(Color::sRGB(0, 1, 0));
    // The other row's title lies outside the popover, and clicking it stores nothing itself.
    scenario::clickWidget(*title->rowTitle());
    EXPECT_FALSE(selection->showPopover());
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(hex(selection->swatch()->color()), QStringLiteral("#ABCDEF"));
}

TEST_F(SwitcherColorRowsTest, StoredTextsAreLoadedWhenTheRowComesOnScreenAndBadOnesShowTheDefault)
{
    setForcedAppearance(*card, Appearance::dark);
    struct Case {
        const char* stored;
        std::optional<QString> current;
        QString shown;
    };
    const QString darkText = hex(SwitcherTheme::dark().text);
    // A missing # is accepted and added for display, so AABBCC reads as #AABBCC. Five digits or a
    // colour name do not parse, and the row then shows the dark theme's text colour.
    const Case cases[] = {
        {"#11223380", QStringLiteral("#11223380"), QStringLiteral("#11223380")},
        {"AABBCC", QStringLiteral("#AABBCC"), QStringLiteral("#AABBCC")},
        {"#12345", std::nullopt, darkText},
        {"red", std::nullopt, darkText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        defaults::set(kTitleColor, platform::Value(QString::fromLatin1(c.stored)));
        // Hiding comes first because show() on a visible widget does nothing, and the row reads
        // the store when it is shown.
        card->hide();
        card->show();
        EXPECT_EQ(title->currentColor() ? title->currentColor()->hexString() : std::nullopt, c.current);
        EXPECT_EQ(hex(title->swatch()->color()), c.shown);
        EXPECT_EQ(defaults::string(kTitleColor), QString::fromLatin1(c.stored)); // left as stored
    }
    defaults::set(kTitleColor, platform::Value(QStringLiteral("#11223380")));
    card->hide();
    card->show();
    // Read from the QColor itself, this proves that the last pair became the alpha. Qt's own
    // eight-digit form puts alpha first and would have given 0x11.
    EXPECT_EQ(title->swatch()->color().alpha(), 0x80);
}

} // namespace
} // namespace velmor::test
