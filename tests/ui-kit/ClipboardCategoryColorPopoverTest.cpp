/*
 * Drives the colour popover with synthetic mouse and key events and checks its draft, its ringed
 * swatches, the favourites and the two callbacks. The fixture's inputs() routes those callbacks
 * into applied and dismissals, while the favourites sit in a shared store that the popover follows
 * by itself. Tests that need favourites from the start add them before building the popover, and
 * some count on the store being empty when they begin.
 */
#include "ui-kit/ClipboardCategoryColorPopover.h"
#include "ui-kit/ClipboardColorFavoritesStore.h"
#include "ui-kit/ClipboardColorSpectrumField.h"
#include "ui-kit/ColorSwatchGrid.h"

#include "platform/defaults/Defaults.h"
#include "support/SimEnvironment.h"
#include "ui-kit/ColorText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gmock/gmock.h>

namespace velmor {

using test::hex;
using test::hexOf;
namespace {


// A colour without a text comes out as "none", so it still takes a place in the list and cannot go
// unnoticed in a comparison.
QStringList texts(const std::vector<Color>& colors)
{
    QStringList out;
    for (const Color& c : colors) out << hexOf(c);
    return out;
}

// The position is in the widget's own coordinates. sendEvent delivers at once, so the effects can
// be checked on return. The release reports no held buttons, because by then the left one is up.
void click(QWidget& w, QPointF at)
{
    QMouseEvent down(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent up(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&w, &down);
    QCoreApplication::sendEvent(&w, &up);
}

// Goes straight to the widget, so neither focus nor an active window is needed.
void key(QWidget& w, Qt::Key k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
}

// The settings' colour rows: red … black as presets, a grey default.
class ColorPopoverTest : public ::testing::Test {
protected:
    // Declared first, so it is built before the other fields and destroyed after them.
    test::SimEnvironment env;
    const Color defaultColor = hex("#8E8E93");
    // One entry per call of the apply callback. An applied nullopt is recorded as "nothing", which
    // keeps it apart from no call at all.
    std::vector<QString> applied;
    int dismissals = 0;

    // The callbacks capture the fixture, so a popover must not call them after the test has ended.
    // The order of the presets matters too: tests address them by index, red as 0 and blue as 4.
    ClipboardCategoryColorPopover::Inputs inputs(std::optional<Color> current)
    {
        return {current,
                defaultColor,
                [this](std::optional<Color> c) { applied.push_back(c ? hexOf(*c) : QStringLiteral("nothing")); },
                QStringLiteral("颜色"),
                [this] { ++dismissals; },
                {hex("#FF0000"), hex("#FF8000"), hex("#FFFF00"), hex("#00FF00"), hex("#0000FF"), hex("#800080"),
                 hex("#FFFFFF"), hex("#000000")}};
    }
    static ClipboardColorFavoritesStore& favorites() { return ClipboardColorFavoritesStore::shared(); }
    // Returns indices, not colours, so a test sees exactly which swatch carries the ring.
    static std::vector<int> ringed(const ColorSwatchGrid& grid)
    {
        std::vector<int> out;
        for (int i = 0; i < int(grid.colors().size()); ++i)
            if (grid.isRinged(i)) out.push_back(i);
        return out;
    }
};

// With no current colour the draft falls back to the grey default, which is no preset, so nothing
// is ringed. The content width follows from the margins: 240 - 2 * 14 = 212.
TEST_F(ColorPopoverTest, WithoutFavouritesItBeginsWithTheTitleAndTheDraftIsTheDefault)
{
    ClipboardCategoryColorPopover popover(inputs(std::nullopt));
    popover.adjustSize();
    EXPECT_FALSE(popover.showsFavorites());
    EXPECT_EQ(hexOf(popover.draft()), QStringLiteral("#8E8E93"));
    EXPECT_THAT(ringed(popover.presetGrid()), ::testing::IsEmpty());
    EXPECT_FALSE(popover.resetEnabled());
    popover.resetToDefault(); // grey and inert
    EXPECT_EQ(popover.width(), 240);
    // 14-pt margins: the field spans the 212-pt content.
    EXPECT_EQ(popover.spectrumField().geometry(), QRect(14, popover.spectrumField().y(), 212, 110));
    EXPECT_EQ(popover.presetGrid().x(), 14);

    // A favourite arriving while open brings caption, row and divider at once; deleting it takes them.
    favorites().add(hex("#123456"));
    // No event loop runs between the change and this check, so the answer has to be right as soon
    // as add() returns.
    EXPECT_TRUE(popover.showsFavorites());
    favorites().remove(hex("#123456"));
    EXPECT_FALSE(popover.showsFavorites());
}

TEST_F(ColorPopoverTest, TheDraftStartsAtTheCurrentColourAndRingsFollowTheHexText)
{
    favorites().add(hex("#FF0000"));
    favorites().add(hex("#336699"));
    ClipboardCategoryColorPopover popover(inputs(hex("#FF0000")));
    EXPECT_TRUE(popover.resetEnabled());
    EXPECT_EQ(hexOf(popover.draft()), QStringLiteral("#FF0000"));
    // A preset and a favourite of the same text both carry the ring.
    EXPECT_THAT(ringed(popover.presetGrid()), ::testing::ElementsAre(0));
    EXPECT_THAT(ringed(popover.favoritesRow()), ::testing::ElementsAre(0));

    // A translucent favourite picked keeps its opacity; the next drag makes it opaque.
    favorites().add(hex("#33669980"));
    ColorSwatchGrid& row = popover.favoritesRow();
    // The new favourite was appended third, hence index 2. swatchRect() is in the row's
    // coordinates, which click() expects.
    click(row, row.swatchRect(2).center());
    EXPECT_EQ(hexOf(popover.draft()), QStringLiteral("#33669980"));
    EXPECT_THAT(ringed(popover.presetGrid()), ::testing::IsEmpty());
    // "#336699" at index 1 gets no ring: the opacity digits are part of the compared text.
    EXPECT_THAT(ringed(row), ::testing::ElementsAre(2));
    click(popover.spectrumField(), {212, 0});
    EXPECT_EQ(popover.draft().srgbComponents()->opacity, 1);

    // Deleting the favourite equal to the draft leaves the draft.
    popover.setDraft(hex("#336699"));
    // Index 1 is "#336699", the same colour as the draft.
    click(row, row.deleteRect(1).center());
    EXPECT_EQ(texts(favorites().colors()), (QStringList{"#FF0000", "#33669980"}));
    EXPECT_EQ(hexOf(popover.draft()), QStringLiteral("#336699"));
}

TEST_F(ColorPopoverTest, OkAppliesTheDraftAndRemembersItUnlessItIsAPreset)
{
    favorites().add(hex("#111111"));
    favorites().add(hex("#222222"));
    struct Case {
        const char* what;
        std::function<void(ClipboardCategoryColorPopover&)> edit;
        const char* applied;
        QStringList favoritesAfter;
    };
    // The cases share one favourites store that is not cleared between them, so their order
    // matters: "#ABCDEF", remembered by the third, is still there in the fourth. The default grey
    // is not a preset either and is therefore remembered as well.
    const Case cases[] = {
        {"a preset: applied, not remembered",
         [](ClipboardCategoryColorPopover& p) { click(p.presetGrid(), p.presetGrid().swatchRect(4).center()); },
         "#0000FF", {"#111111", "#222222"}},
        {"a favourite: applied, order kept",
         [](ClipboardCategoryColorPopover& p) { click(p.favoritesRow(), p.favoritesRow().swatchRect(0).center()); },
         "#111111", {"#111111", "#222222"}},
        {"a custom colour: remembered as the newest",
         [](ClipboardCategoryColorPopover& p) { p.setDraft(hex("#ABCDEF")); }, "#ABCDEF",
         {"#111111", "#222222", "#ABCDEF"}},
        {"reset: the default colour",
         [](ClipboardCategoryColorPopover& p) { p.resetToDefault(); }, "#8E8E93",
         {"#111111", "#222222", "#ABCDEF", "#8E8E93"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        applied.clear();
        dismissals = 0;
        // Starts from a preset that none of the cases ends on, so the applied colour must come
        // from the edit.
        ClipboardCategoryColorPopover popover(inputs(hex("#FF8000")));
        c.edit(popover);
        key(popover, Qt::Key_Return);
        // Exactly one call is allowed. After a reset it carries the default's own colour, not
        // "nothing".
        EXPECT_THAT(applied, ::testing::ElementsAre(QString::fromLatin1(c.applied)));
        EXPECT_EQ(dismissals, 1);
        EXPECT_EQ(texts(favorites().colors()), c.favoritesAfter);
    }
}

TEST_F(ColorPopoverTest, CancelEscapeAndAClickOutsideApplyNothing)
{
    {
        ClipboardCategoryColorPopover popover(inputs(hex("#FF8000")));
        popover.resetToDefault();
        popover.cancel();
        ClipboardCategoryColorPopover again(inputs(hex("#FF8000")));
        again.setDraft(hex("#ABCDEF"));
        key(again, Qt::Key_Escape);
    }
    // One from cancel() and one from Escape. Both popovers are already destroyed here, so their
    // destructors added none.
    EXPECT_EQ(dismissals, 2);

    // The popup window: a press outside closes it.
    auto* popup = ClipboardCategoryColorPopover::popUp(inputs(std::nullopt), QPoint(100, 100));
    // Turns null when the popup is destroyed, so its end can be checked without touching a
    // dangling pointer.
    QPointer<ClipboardCategoryColorPopover> alive(popup);
    EXPECT_TRUE(popup->isVisible());
    popup->setDraft(hex("#ABCDEF"));
    const QPoint outside(-50, -50);
    // Negative coordinates lie outside the popup's rectangle. The event still goes to the popup,
    // as Qt hands an open popup the presses made outside it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(outside), popup->mapToGlobal(QPointF(outside)), Qt::LeftButton,
                      Qt::LeftButton, {});
    QCoreApplication::sendEvent(popup, &press);
    EXPECT_FALSE(popup->isVisible());
    // The test runs no event loop, so the deferred deletion has to be flushed by hand. The raw
    // popup pointer must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());

    EXPECT_THAT(applied, ::testing::IsEmpty());
    EXPECT_THAT(favorites().colors(), ::testing::IsEmpty());
    // Not even an empty list may have been written.
    EXPECT_FALSE(defaults::exists(QStringLiteral("clipboardColor.favorites")));
}

TEST_F(ColorPopoverTest, EightFavouritesFitTheContentWidth)
{
    // Reds from 20 to 160 give eight different texts, so none is ignored as a known favourite.
    for (int i = 1; i <= 8; ++i) favorites().add(Color(QColor(i * 20, 0, 0)));
    ClipboardCategoryColorPopover popover(inputs(std::nullopt));
    popover.adjustSize();
    EXPECT_EQ(popover.width(), 240);
    const ColorSwatchGrid& row = popover.favoritesRow();
    const QRect content(14, 0, 212, popover.height());
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // Moved from the row's coordinates into those of the content rectangle, which spans x from
        // 14 to 226.
        const QRectF item = row.itemRect(i).translated(row.pos());
        const QRectF button = row.deleteRect(i).translated(row.pos());
        EXPECT_TRUE(QRectF(content).contains(item));
        EXPECT_LE(button.right(), 240); // the buttons may use the trailing margin, never beyond it
        // A widget gets no presses outside its own rectangle, so a button reaching past the row
        // could not be clicked there. toAlignedRect() rounds outwards, which makes the check
        // strict.
        EXPECT_TRUE(row.rect().contains(row.deleteRect(i).toAlignedRect()));
    }
    EXPECT_LE(row.width(), 212 + 7);
}

} // namespace
} // namespace velmor
