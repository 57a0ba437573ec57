/*
 * Checks the list of favourite colours kept in the defaults: which stored texts are loaded, how
 * adding and removing change the list, and when the stored value is rewritten. Tests put raw texts
 * under the key with store() before building the object, then compare both its colours and the
 * stored array, since the two may differ until the next write.
 */
#include "ui-kit/ClipboardColorFavoritesStore.h"

#include "platform/defaults/Defaults.h"
#include "support/SimEnvironment.h"
#include "ui-kit/ColorText.h"

#include <gmock/gmock.h>

namespace velmor {

using test::hex;
using test::hexOf;
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const QString kKey = QStringLiteral("clipboardColor.favorites");

// "-" stands for a colour without a text, which no readable favourite can produce.
QStringList texts(const ClipboardColorFavoritesStore& store)
{
    QStringList out;
    for (const Color& c : store.colors()) out << c.hexString().value_or(QStringLiteral("-"));
    return out;
}


// Writes the texts unchecked, so the stored list can hold entries such as "red" that the class
// itself would not write.
void store(const QStringList& list)
{
    platform::ValueArray values;
    for (const QString& t : list) values.emplace_back(t);
    defaults::set(kKey, platform::Value(values));
}

class ClipboardColorFavoritesStoreTest : public ::testing::Test {
protected:
    test::SimEnvironment env;
};

// Of the ten texts "red" and "#12345" are unreadable. Eight remain, and the second "#FF0000" is
// kept although add() would refuse it.
TEST_F(ClipboardColorFavoritesStoreTest, LoadingKeepsEveryReadableTextInOrderWithoutTrimmingOrWritingBack)
{
    store({"#FF0000", "red", "#00FF00", "#12345", "#FF0000", "#0000FF80", "#111111", "#222222", "#333333", "#444444"});
    ClipboardColorFavoritesStore favorites;
    EXPECT_EQ(texts(favorites), (QStringList{"#FF0000", "#00FF00", "#FF0000", "#0000FF80", "#111111", "#222222",
                                             "#333333", "#444444"}));
    EXPECT_EQ(defaults::stringArray(kKey)->size(), 10); // nothing written back

    // A value of another kind counts as nothing stored.
    defaults::set(kKey, platform::Value(QStringLiteral("#FF0000")));
    EXPECT_THAT(ClipboardColorFavoritesStore().colors(), IsEmpty());
}

TEST_F(ClipboardColorFavoritesStoreTest, AddAppendsNewColoursUpToEightAndIgnoresKnownOrTextlessOnes)
{
    ClipboardColorFavoritesStore favorites;
    int changes = 0;
    QObject::connect(&favorites, &ClipboardColorFavoritesStore::colorsChanged, [&] { ++changes; });
    favorites.add(Color()); // no text: nothing, not even a write
    EXPECT_FALSE(defaults::exists(kKey));
    for (int i = 1; i <= 8; ++i) favorites.add(Color(QColor(i, 0, 0)));
    favorites.add(hex("#030000")); // already a favourite: keeps its place
    // One signal for each of the eight new colours; the textless and the repeated one raised none.
    EXPECT_EQ(changes, 8);
    EXPECT_EQ(texts(favorites).at(2), QStringLiteral("#030000"));

    favorites.add(hex("#00FF0080")); // a ninth drops the oldest
    EXPECT_EQ(texts(favorites), (QStringList{"#020000", "#030000", "#040000", "#050000", "#060000", "#070000",
                                             "#080000", "#00FF0080"}));
    EXPECT_EQ(defaults::stringArray(kKey), texts(favorites));
}

TEST_F(ClipboardColorFavoritesStoreTest, AStoredListLongerThanEightIsCutToTheNewestOnTheNextAddition)
{
    store({"#000001", "#000002", "#000003", "#000004", "#000005", "#000006", "#000007", "#000008", "#000009", "bad"});
    ClipboardColorFavoritesStore favorites;
    EXPECT_EQ(favorites.colors().size(), 9u);
    // Nine readable favourites and the new one make ten, so the two oldest go to leave eight.
    favorites.add(hex("#00000A"));
    EXPECT_EQ(texts(favorites), (QStringList{"#000003", "#000004", "#000005", "#000006", "#000007", "#000008",
                                             "#000009", "#00000A"}));
    EXPECT_EQ(defaults::stringArray(kKey), texts(favorites)); // "bad" is gone from the stored value
}

TEST_F(ClipboardColorFavoritesStoreTest, RemoveDropsEveryEqualTextAndAlwaysRewrites)
{
    store({"#FF0000", "#00FF00", "#FF0000", "red"});
    ClipboardColorFavoritesStore favorites;
    // The lower-case text reads as the same colour, so both copies of "#FF0000" go. "red" was
    // never loaded and vanishes with the rewrite.
    favorites.remove(hex("#ff0000"));
    EXPECT_THAT(texts(favorites), ElementsAre("#00FF00"));
    EXPECT_EQ(defaults::stringArray(kKey), QStringList{"#00FF00"});

    // Not a favourite: the list is written all the same.
    store({"#00FF00", "junk"});
    favorites.remove(hex("#123456"));
    EXPECT_EQ(defaults::stringArray(kKey), QStringList{"#00FF00"});

    // No text: nothing at all.
    store({"#00FF00", "junk"});
    // "junk" surviving below shows that no write took place.
    favorites.remove(Color());
    EXPECT_EQ(defaults::stringArray(kKey), (QStringList{"#00FF00", "junk"}));
}

TEST_F(ClipboardColorFavoritesStoreTest, NothingIsStoredUntilTheFirstChange)
{
    ClipboardColorFavoritesStore favorites;
    EXPECT_THAT(favorites.colors(), IsEmpty());
    EXPECT_FALSE(defaults::exists(kKey));
    favorites.remove(hex("#FFFFFF"));
    // An empty list now exists under the key, which is not the same as the missing key before.
    EXPECT_EQ(defaults::stringArray(kKey), QStringList{});
}

} // namespace
} // namespace velmor
