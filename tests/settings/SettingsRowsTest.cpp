/*
 * Checks settings rows against the defaults store: what a switch or choice shows for a stored,
 * absent or unusable value, and which writes it makes. Rows are added to one shown window, driven
 * by simulated clicks and direct calls, then compared with the store and with a log of written
 * keys. The slider row works on a getter and setter pair instead, so its test keeps its own list
 * of written values. Later tests cover layout, the direction of the choice list, and the help
 * bubbles, whose opening and closing depend on where the next click lands.
 */
#include "platform/defaults/Defaults.h"
#include "scenario/WidgetClick.h"
#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsHelpButton.h"
#include "settings/SettingsHelpPopover.h"
#include "settings/SettingsPopUpButton.h"
#include "settings/SettingsRowTitle.h"
#include "settings/SettingsSlider.h"
#include "settings/SettingsSliderRow.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsToggleRow.h"
#include "support/SimEnvironment.h"
#include "ui-kit/AppFont.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gmock/gmock.h>

namespace velmor {
namespace {

using ::testing::ElementsAre;
using scenario::clickWidget;

const QString kFlagKey = QStringLiteral("test.flag");
const QString kChoiceKey = QStringLiteral("test.choice");

// The first text of each option is the value that gets stored, the second the label the user sees.
// Tests compare shownValue() with the first and currentText() with the second.
std::vector<SettingsChoiceOption> fruit()
{
    return {{QStringLiteral("apple"), QStringLiteral("苹果")}, {QStringLiteral("pear"), QStringLiteral("梨")}};
}

// Rows in one shown window, as a card holds them; every write made to the store is recorded.
class SettingsRowsTest : public test::SimTest {
protected:
    // The window is shown before any row is added, so rows become visible on being laid out.
    // WA_DontShowOnScreen lets Qt treat it as visible without putting it on the display. The tap
    // captures this, which is why TearDown must remove it before the fixture goes away.
    void SetUp() override
    {
        test::ensureQtApplication();
        window.setAttribute(Qt::WA_DontShowOnScreen);
        column = new QVBoxLayout(&window);
        window.resize(379, 400);
        window.move(300, 300);
        window.show();
        tap = defaults::addWriteTap([this](const QString& key, const std::optional<platform::Value>&) { writes << key; });
    }
    void TearDown() override { defaults::removeWriteTap(tap); }

    // Adding to the layout makes the window the row's parent, so the window deletes it unless a
    // test does so first. Posted events are sent and the layout activated here so that sizes and
    // positions are already valid when the row is returned, without running an event loop.
    template <class Row>
    Row* add(Row* row)
    {
        column->addWidget(row);
        QCoreApplication::sendPostedEvents();
        column->activate();
        return row;
    }
    SettingsToggleRow* toggleRow(bool fallback = true)
    {
        return add(new SettingsToggleRow(QStringLiteral("开关"), QStringLiteral("说明"), kFlagKey, fallback));
    }
    SettingsChoiceRow* choiceRow()
    {
        return add(new SettingsChoiceRow(QStringLiteral("水果"), QStringLiteral("说明"), fruit(), kChoiceKey,
                                         QStringLiteral("pear")));
    }

    QWidget window;
    QVBoxLayout* column = nullptr;
    // Keys in the order they were written, without the values. Writes a test makes itself through
    // defaults::set land here too, so tests clear the list after preparing the store.
    QStringList writes;
    int tap = 0;
};

TEST_F(SettingsRowsTest, SwitchShowsTheDefaultUntilClickedAndThenStoresAtOnce)
{
    SettingsToggleRow* row = toggleRow(true);
    EXPECT_TRUE(row->toggle()->isChecked());
    EXPECT_FALSE(defaults::exists(kFlagKey));

    // The default is on, so the first click must store false and the second true. Both count as
    // writes of the same key, hence two equal entries in the list.
    clickWidget(*row->toggle());
    EXPECT_EQ(defaults::boolean(kFlagKey), false);
    EXPECT_FALSE(row->toggle()->isChecked());
    clickWidget(*row->toggle());
    EXPECT_EQ(defaults::boolean(kFlagKey), true);
    EXPECT_THAT(writes, ElementsAre(kFlagKey, kFlagKey));
}

TEST_F(SettingsRowsTest, SwitchReadsWhatTheSwitcherReadsAndNothingElse)
{
    // An empty stored value means the key is removed before the row is built.
    struct Case {
        const char* name;
        std::optional<platform::Value> stored;
        bool fallback;
        bool shown;
    };
    // For the usable values the fallback is the opposite of what must be shown, so a row that
    // ignored the store would fail. The number 2 and the text "false" must give way to the
    // fallback: the text case still shows on.
    const Case cases[] = {
        {"bool false", platform::Value(false), true, false},
        {"number 1", platform::Value(1), false, true},
        {"number 0", platform::Value(0), true, false},
        {"number 2 is no flag", platform::Value(2), true, true},
        {"text is no flag", platform::Value(QStringLiteral("false")), true, true},
        {"absent", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key keeps its value from the previous case, so the absent case has to remove it
        // explicitly.
        if (c.stored) defaults::set(kFlagKey, *c.stored);
        else defaults::remove(kFlagKey);
        writes.clear();
        // Owned here rather than left to the window, so the row is gone before the next case
        // changes the key. Deleting a child widget also detaches it from its parent, so the window
        // does not delete it again.
        const std::unique_ptr<SettingsToggleRow> row(toggleRow(c.fallback));
        EXPECT_EQ(row->toggle()->isChecked(), c.shown);
        EXPECT_TRUE(writes.isEmpty());
    }
}

TEST_F(SettingsRowsTest, RowsBoundToOneKeyFollowEachOtherAndOutsideWritesAtOnce)
{
    SettingsToggleRow* first = toggleRow();
    SettingsToggleRow* second = toggleRow();
    // Only the first row is clicked; the second must turn off through the shared key alone.
    clickWidget(*first->toggle());
    EXPECT_FALSE(second->toggle()->isChecked());
    defaults::set(kFlagKey, platform::Value(true));
    EXPECT_TRUE(first->toggle()->isChecked());
    EXPECT_TRUE(second->toggle()->isChecked());

    SettingsChoiceRow* a = choiceRow();
    SettingsChoiceRow* b = choiceRow();
    ASSERT_TRUE(a->picker()->choose(QStringLiteral("apple")));
    EXPECT_EQ(b->picker()->shownValue(), QStringLiteral("apple"));
    defaults::set(kChoiceKey, platform::Value(QStringLiteral("pear")));
    EXPECT_EQ(a->picker()->currentText(), QStringLiteral("梨"));
    EXPECT_EQ(b->picker()->currentText(), QStringLiteral("梨"));
    defaults::remove(kChoiceKey);
    EXPECT_EQ(a->picker()->shownValue(), QStringLiteral("pear")); // the default again
}

TEST_F(SettingsRowsTest, PickStoresTheOptionValueAndShowingNeverWrites)
{
    SettingsChoiceRow* row = choiceRow();
    EXPECT_EQ(row->picker()->shownValue(), QStringLiteral("pear"));
    EXPECT_EQ(row->picker()->currentText(), QStringLiteral("梨"));
    EXPECT_TRUE(writes.isEmpty());

    ASSERT_TRUE(row->picker()->choose(QStringLiteral("apple")));
    EXPECT_EQ(defaults::string(kChoiceKey), QStringLiteral("apple"));
    // A value outside the options is refused with false and stores nothing, so the count below
    // stays at the one write for "apple".
    EXPECT_FALSE(row->picker()->choose(QStringLiteral("plum")));
    EXPECT_EQ(writes.size(), 1);
}

TEST_F(SettingsRowsTest, UnofferedStoredChoiceShowsNoItemAndIsNeverRewritten)
{
    defaults::set(kChoiceKey, platform::Value(QStringLiteral("plum")));
    // Drops the entry made by the line above, so whatever appears later comes from the rows.
    writes.clear();
    SettingsChoiceRow* row = choiceRow();
    // Index -1 is how a combo box says that no item is current. The row must not fall back to
    // "pear" here, because a value is stored, merely not one on offer.
    EXPECT_EQ(row->picker()->currentIndex(), -1);
    EXPECT_EQ(row->picker()->shownValue(), std::nullopt);
    EXPECT_TRUE(row->picker()->currentText().isEmpty());

    // New labels, a repaint and another row on the key leave the stored text alone.
    row->setOptions({{QStringLiteral("apple"), QStringLiteral("Apple")}, {QStringLiteral("pear"), QStringLiteral("Pear")}});
    row->picker()->repaint();
    choiceRow();
    EXPECT_EQ(row->picker()->currentIndex(), -1);
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(defaults::string(kChoiceKey), QStringLiteral("plum"));

    // Having no current item does not block a pick: an offered value replaces the stored "plum".
    ASSERT_TRUE(row->picker()->choose(QStringLiteral("pear")));
    EXPECT_EQ(defaults::string(kChoiceKey), QStringLiteral("pear"));
}

TEST_F(SettingsRowsTest, NewLabelsKeepTheItemShown)
{
    SettingsChoiceRow* row = choiceRow();
    row->picker()->choose(QStringLiteral("apple"));
    // The values are the same and only the labels differ, so the selection is carried over by
    // value. The single write is the earlier pick; relabelling adds none.
    row->setOptions({{QStringLiteral("apple"), QStringLiteral("Apple")}, {QStringLiteral("pear"), QStringLiteral("Pear")}});
    EXPECT_EQ(row->picker()->currentText(), QStringLiteral("Apple"));
    EXPECT_EQ(writes.size(), 1);
}

TEST_F(SettingsRowsTest, SliderWritesStepsFromTheRangeStartWhileDragged)
{
    double stored = 0.35;
    std::vector<double> written;
    // Steps count from the range start: 0.25, 0.75, 1.25. The next would be 1.75, past the end at
    // 1.5. The stored 0.35 lies nearest 0.25 and is shown there without being corrected in the
    // store.
    SettingsSliderRow* row = add(new SettingsSliderRow(
        QStringLiteral("透明度"), QStringLiteral("说明"),
        {[&] { return stored; }, [&](double v) {
             written.push_back(v);
             stored = v;
         }}, {0.25, 1.5}, 0.5));
    EXPECT_EQ(row->slider()->width(), 120);
    // Shown at the step nearest the value; showing writes nothing.
    EXPECT_DOUBLE_EQ(row->shownValue(), 0.25);
    EXPECT_TRUE(written.empty());

    // 1.4 is 2.3 steps from 0.25, which rounds to step 2, or 1.25. The drag also writes 0.75 on
    // its way, and dragging to -3 comes back through 0.75 and stops at the range start.
    row->slider()->dragTo(1.4);
    EXPECT_THAT(written, ElementsAre(0.75, 1.25)); // 1.5 is not a step from 0.25
    row->slider()->dragTo(-3);
    EXPECT_THAT(written, ElementsAre(0.75, 1.25, 0.75, 0.25));

    // The value changes behind the row's back, so refresh() is needed to read it again. 0.9 is 1.3
    // steps from the start and shows as 0.75; the count of four proves that refreshing wrote
    // nothing.
    stored = 0.9;
    row->refresh();
    EXPECT_DOUBLE_EQ(row->shownValue(), 0.75); // the nearest step
    EXPECT_EQ(written.size(), 4u);
}

TEST_F(SettingsRowsTest, RowLaysOutTitleHelpAndControlOnOneLine)
{
    SettingsChoiceRow* row = choiceRow();
    window.resize(379, 400);
    column->activate();
    const QLabel* title = row->rowTitle()->titleLabel();
    const SettingsHelpButton* help = row->rowTitle()->helpButton();
    EXPECT_EQ(title->font(), appFont(SettingsRowTitle::kTitlePoints, QFont::Normal));
    EXPECT_EQ(help->x() - (title->x() + title->width()), SettingsRowTitle::kSpacing);
    // The control at the trailing end; 12 points above and below the tallest part.
    EXPECT_EQ(row->picker()->geometry().right(), row->width() - 1);
    EXPECT_EQ(row->sizeHint().height(), 2 * 12 + SettingsPopUpButton::kHeight);
    EXPECT_EQ(row->picker()->geometry().center().y(), row->rowTitle()->geometry().center().y());
}

// The pop-up button's list reads in the page's direction: right to left, its shorter titles stand
// at its right (the list is a window of its own, which Qt does not turn round by itself).
TEST_F(SettingsRowsTest, APopUpListReadsInThePagesDirection)
{
    SettingsChoiceRow* row = choiceRow();
    row->picker()->setOptions({{QStringLiteral("short"), QStringLiteral("梨")}, {QStringLiteral("long"), QStringLiteral("一个很长很长的水果名字")}});
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        window.setLayoutDirection(direction);
        row->picker()->showPopup();
        QWidget* list = row->picker()->view()->window();
        // Row 0 holds the short title. Its rectangle must be taken and grabbed while the list is
        // open, before hidePopup().
        const QRect shortItem = row->picker()->view()->visualRect(row->picker()->model()->index(0, 0));
        const QImage picture = row->picker()->view()->grab(shortItem).toImage();
        row->picker()->hidePopup();
        // Averages the x position of the dark pixels to find which side the text stands on. In a
        // picture 200 pixels wide the mean must be above 120 for right to left and below 80 for
        // left to right.
        double sumX = 0;
        int ink = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) < 110) {
                    sumX += x;
                    ++ink;
                }
        // Stops the test if no dark pixel was found, since the mean below divides by this count.
        ASSERT_GT(ink, 0);
        EXPECT_EQ(list->layoutDirection(), direction);
        if (direction == Qt::RightToLeft) {
            EXPECT_GT(sumX / ink, picture.width() * 0.6);
        } else {
            EXPECT_LT(sumX / ink, picture.width() * 0.4);
        }
    }
}

// The help bubble of each row.
class SettingsHelpTest : public SettingsRowsTest {};

TEST_F(SettingsHelpTest, BubbleStandsAboveItsButtonAndGrowsInHeightOnly)
{
    SettingsToggleRow* row = toggleRow();
    SettingsHelpButton& button = *row->rowTitle()->helpButton();
    clickWidget(button);
    ASSERT_TRUE(button.showHelp());
    SettingsHelpPopover* bubble = button.popover();
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->width(), SettingsHelpPopover::kTextWidth + 2 * SettingsHelpPopover::kPadding);
    // The arrow tip on the button's top edge, the bubble above it, centred.
    const QPoint buttonTop = button.mapToGlobal(QPoint(button.width() / 2, 0));
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge. A
    // bubble at y 200 with height 80 has bottom 279 and meets a button whose top is at 280.
    EXPECT_EQ(bubble->geometry().bottom() + 1, buttonTop.y());
    // One pixel of difference is allowed because halving an odd width rounds.
    EXPECT_LE(std::abs(bubble->geometry().center().x() - buttonTop.x()), 1);

    const int oneLine = bubble->height();
    // The text is replaced while the bubble is open. The width and the bottom edge must hold, so
    // the extra lines push the top edge upwards.
    button.setHelpText(QString(400, QChar(u'说')));
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->width(), SettingsHelpPopover::kTextWidth + 2 * SettingsHelpPopover::kPadding);
    EXPECT_GT(bubble->height(), 4 * oneLine);
    EXPECT_EQ(bubble->geometry().bottom() + 1, buttonTop.y());
    EXPECT_EQ(bubble->text(), QString(400, QChar(u'说')));
}

TEST_F(SettingsHelpTest, EachRowHasItsOwnBubbleAndAClickOutsideClosesIt)
{
    SettingsToggleRow* first = toggleRow();
    SettingsChoiceRow* second = choiceRow();
    SettingsHelpButton& a = *first->rowTitle()->helpButton();
    SettingsHelpButton& b = *second->rowTitle()->helpButton();

    clickWidget(a);
    EXPECT_TRUE(a.showHelp());
    EXPECT_FALSE(b.showHelp());

    // A click elsewhere closes the bubble and still reaches what it was aimed at.
    EXPECT_TRUE(clickWidget(*first->toggle()));
    EXPECT_FALSE(a.showHelp());
    // The switch began at its default of on, so false in the store shows that the click which
    // closed the bubble also worked the switch.
    EXPECT_EQ(defaults::boolean(kFlagKey), false);

    clickWidget(a);
    // One click does two things here: it closes the first bubble and opens the second.
    EXPECT_TRUE(clickWidget(b));
    EXPECT_FALSE(a.showHelp());
    EXPECT_TRUE(b.showHelp());
    EXPECT_EQ(QApplication::activePopupWidget(), b.popover());

    // A click on its own button only closes it.
    EXPECT_FALSE(clickWidget(b));
    EXPECT_FALSE(b.showHelp());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The click that closed the bubble must not leave the button stuck: the next one opens it
    // again.
    clickWidget(b);
    EXPECT_TRUE(b.showHelp());
    b.setShowHelp(false);
}

TEST_F(SettingsHelpTest, ClosingTheRowClosesItsBubble)
{
    SettingsToggleRow* row = toggleRow();
    clickWidget(*row->rowTitle()->helpButton());
    // Makes sure a bubble is really open, as otherwise the check after the deletion would pass
    // without proving anything.
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    delete row;
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

} // namespace
} // namespace velmor
