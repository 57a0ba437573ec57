/*
 * Drives the card of split quick keys through its rows and compares the text shown, the stored
 * pair and the layout found for a pressed key. Key code and modifiers are two separate defaults,
 * and with neither stored the layout uses its F-key, F1 to F9 in row order. Rows ignore clicks
 * until the card's switch is on, so tests that record a key call enable() first. The last test
 * puts the action key card beside this one and changes the language under both.
 */
#include "settings/SplitQuickKeySection.h"

#include "platform/defaults/Defaults.h"
#include "platform/screens/Panel.h"
#include "platform/sim/EventsBackend.h"
#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "settings/ActionKeySection.h"
#include "settings/SwitcherActionKeyRow.h"
#include "settings/SwitcherActionKeyRows.h"
#include "scenario/WidgetClick.h"
#include "settings/KeyCardTest.h"
#include "settings/SettingsCardRows.h"
#include "settings/SettingsHelpButton.h"
#include "settings/SettingsRowTitle.h"
#include "settings/SwitcherSplitQuickKeyRow.h"
#include "settings/SwitcherSplitQuickKeyRows.h"
#include "split/SwitcherSplitQuickKey.h"
#include "support/ShippedTranslations.h"
#include "support/SimEnvironment.h"
#include "ui-kit/HotkeyRecordField.h"

#include <QLabel>

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using namespace events;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Split = SwitcherSplitQuickKey;

class SplitQuickKeySectionTest : public KeyCardTest<SplitQuickKeySection> {
protected:
    SwitcherSplitQuickKeyRow& row(Split key) { return *card().rows()->row(key); }
    QStringList shownTexts() { return displayTexts(card().rows()->all()); }
    // Writes the store directly, without touching the switch, so the card has to notice a change
    // made elsewhere.
    void enable() { defaults::set(QStringLiteral("switcherSplitQuickKey.enabled"), platform::Value(true)); }
    // The base class must be named: this overload hides its record(), and an unqualified call
    // would find only the version taking a Split. The same goes for clear() below.
    void record(Split key, KeyChord chord) { KeyCardTest::record(row(key), chord); }
    void clear(Split key) { KeyCardTest::clear(row(key)); }
    // An absent default comes back as nullopt and not as 0, because 0 is a real value for
    // modifiers: it means a key pressed alone.
    static std::pair<std::optional<int64_t>, std::optional<int64_t>> stored(Split key)
    {
        std::pair<std::optional<int64_t>, std::optional<int64_t>> s;
        if (defaults::exists(keyCodeDefaultsKey(key))) s.first = defaults::integer(keyCodeDefaultsKey(key));
        if (defaults::exists(modifiersDefaultsKey(key))) s.second = defaults::integer(modifiersDefaultsKey(key));
        return s;
    }
};

TEST_F(SplitQuickKeySectionTest, AFreshCardIsOffWithNineDisabledRowsOnF1ToF9)
{
    EXPECT_THAT(presentRowIds(card()),
                ElementsAre("switcherSplitQuickKey.enabled", "switcherSplitQuickKey.left", "switcherSplitQuickKey.right",
                            "switcherSplitQuickKey.top", "switcherSplitQuickKey.bottom", "switcherSplitQuickKey.topLeft",
                            "switcherSplitQuickKey.topRight", "switcherSplitQuickKey.bottomLeft",
                            "switcherSplitQuickKey.bottomRight", "switcherSplitQuickKey.maximize"));
    EXPECT_THAT(shownTexts(), ElementsAre("F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"));
    QStringList titles;
    for (SwitcherSplitQuickKeyRow* r : card().rows()->all()) {
        titles << r->title();
        EXPECT_FALSE(r->isEnabled());
    }
    EXPECT_THAT(titles, ElementsAre("左半", "右半", "上半", "下半", "左上四分", "右上四分", "左下四分", "右下四分", "全屏"));
    // The help text quotes the row's own layout, here 上半 for top, so one sentence serves as a
    // pattern filled in per row.
    EXPECT_EQ(row(Split::top).rowTitle()->helpButton()->helpText(), QStringLiteral("分屏布局选择弹窗出现后，直接按此键选中「上半」档位，松开全部按键后完成分屏。"));
    EXPECT_EQ(shownValues(card()).at(QStringLiteral("switcherSplitQuickKey.enabled")), QStringLiteral("false"));

    // A disabled row takes the click and does nothing.
    scenario::clickWidget(*row(Split::left).field());
    EXPECT_FALSE(row(Split::left).field()->isRecording());
    // Also proves that showing F1 to F9 stores nothing: the defaults are only displayed.
    EXPECT_THAT(writes, IsEmpty());

    // The rows already exist at this point and have to become enabled in place.
    enable();
    for (SwitcherSplitQuickKeyRow* r : card().rows()->all()) EXPECT_TRUE(r->isEnabled());
}

TEST_F(SplitQuickKeySectionTest, ARecordedKeyIsStoredMaskedAndTakesItFromTheOneLayoutOnExactlyThatKey)
{
    enable();
    record(Split::left, {key::k1, kControlFlag});
    // Both halves are written together: code 18 for the 1 key and 0x40000 for Control.
    EXPECT_EQ(stored(Split::left), std::make_pair(std::optional<int64_t>(18), std::optional<int64_t>(0x40000)));
    EXPECT_EQ(row(Split::left).displayText(), QStringLiteral("⌃1"));

    // Command F3 is not top's plain F3.
    record(Split::left, {99, kCommandFlag});
    EXPECT_EQ(row(Split::left).displayText(), QStringLiteral("⌘F3"));
    EXPECT_EQ(stored(Split::top), std::make_pair(std::optional<int64_t>(), std::optional<int64_t>()));
    EXPECT_EQ(row(Split::top).displayText(), QStringLiteral("F3"));

    // A stored key taken by another layout sends its owner back to its F-key, shown at once.
    record(Split::top, {key::k2, kOptionFlag});
    // Top holds the stored pair Option 2 until maximize records the same pair. Both of top's
    // defaults are then removed, not just the code, which is why its row reads F3 again.
    record(Split::maximize, {key::k2, kOptionFlag});
    EXPECT_EQ(stored(Split::top), std::make_pair(std::optional<int64_t>(), std::optional<int64_t>()));
    EXPECT_EQ(row(Split::top).displayText(), QStringLiteral("F3"));
    EXPECT_EQ(row(Split::maximize).displayText(), QStringLiteral("⌥2"));

    // Clearing gives the default again at once.
    clear(Split::maximize);
    // Going back to F9 is done by removing the pair; the F-key itself is not written.
    EXPECT_EQ(stored(Split::maximize), std::make_pair(std::optional<int64_t>(), std::optional<int64_t>()));
    EXPECT_EQ(row(Split::maximize).displayText(), QStringLiteral("F9"));
}

TEST_F(SplitQuickKeySectionTest, AnotherLayoutsDefaultKeyIsSharedAndThePopupTakesTheEarlierLayout)
{
    enable();
    // A conflict is settled only against stored keys. Top has none, so there is nothing to remove
    // and both rows read F3. The pair 99 with no modifiers now fits two layouts, and the lookup
    // returns top because it comes before maximize.
    record(Split::maximize, {99, 0}); // top's F3, nothing stored for top
    EXPECT_EQ(row(Split::maximize).displayText(), QStringLiteral("F3"));
    EXPECT_EQ(row(Split::top).displayText(), QStringLiteral("F3"));
    EXPECT_EQ(matchingLayoutKind(99, 0), SplitLayoutKind::top);
    // Escape is a key like any other here.
    record(Split::bottom, {key::kEscape, 0});
    EXPECT_EQ(row(Split::bottom).displayText(), QStringLiteral("Escape"));
    EXPECT_EQ(matchingLayoutKind(key::kEscape, 0), SplitLayoutKind::bottom);
}

TEST_F(SplitQuickKeySectionTest, SavingMasksTheModifiersAndAStoredNegativeCodeReadsAsTheDefault)
{
    // Shift and Command together make 0x120000. The 0x800000 bit is dropped on saving, so the
    // stored number holds only modifiers that the row can show as ⇧⌘.
    save(key::k5, kShiftFlag | kCommandFlag | 0x800000 /* function */, Split::topRight);
    EXPECT_EQ(stored(Split::topRight), std::make_pair(std::optional<int64_t>(23), std::optional<int64_t>(0x120000)));
    // Only the code is stored for left, with no modifiers beside it. Since -4 cannot be a key, the
    // text falls back to F1 as if nothing were stored.
    defaults::set(keyCodeDefaultsKey(Split::left), platform::Value(int64_t(-4)));
    EXPECT_EQ(SwitcherSplitQuickKeyRow::keyText(Split::left), QStringLiteral("F1"));
    EXPECT_EQ(SwitcherSplitQuickKeyRow::keyText(Split::topRight), QStringLiteral("⇧⌘5"));
}

// Both key cards in English from the shipped tables, then back in Chinese in place: the titles,
// help texts, footers and the record fields' own words follow.
TEST_F(SplitQuickKeySectionTest, BothKeyCardsFollowTheInterfaceLanguageInPlace)
{
    // The tables have to be in place before the language changes, because the English texts
    // checked below come from them.
    installShippedTranslations();
    // The language lives in a shared object that outlasts this test, so the value found here is
    // put back at the end.
    const AppLanguage before = LocalizationObserver::shared().language();
    LocalizationObserver::setLanguage(AppLanguage::en);
    // This card is made when English is already on, so its change in place is seen on the way back
    // to Chinese. As a local it is destroyed before its parent, which is a member of the fixture,
    // and so is not deleted twice.
    ActionKeySection actions(&content);
    EXPECT_EQ(actions.titleLabel()->text(), QStringLiteral("Switcher Action Keys"));
    EXPECT_EQ(card().titleLabel()->text(), QStringLiteral("Split Quick Keys"));
    EXPECT_EQ(row(Split::topLeft).title(), QStringLiteral("Top-Left Quarter"));
    EXPECT_EQ(row(Split::topLeft).rowTitle()->helpButton()->helpText(),
              QStringLiteral("When the split layout popup is shown, press this key to pick “Top-Left Quarter”, then release all keys to split."));

    LocalizationObserver::setLanguage(AppLanguage::zhHans);
    // The constants hold the Chinese source texts, so under Simplified Chinese the labels must
    // equal them exactly.
    EXPECT_EQ(actions.titleLabel()->text(), ActionKeySection::kTitle);
    EXPECT_EQ(actions.footerLabel()->text(), ActionKeySection::kFooter);
    EXPECT_EQ(actions.actionRows()->row(SwitcherActionKey::hide)->title(), QStringLiteral("隐藏组合键"));
    EXPECT_EQ(card().footerLabel()->text(), SplitQuickKeySection::kFooter);
    EXPECT_EQ(row(Split::topLeft).title(), QStringLiteral("左上四分"));
    LocalizationObserver::setLanguage(before);
}

} // namespace
} // namespace velmor::test
