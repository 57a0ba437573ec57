/*
 * Drives the running shell's main window with simulated keys, clicks, wheel notches and a private
 * pasteboard, and checks where the input ends up: in the picker's search field, its list, the
 * dock's row of tiles or a sheet over the settings page. The fixture writes the app bundles,
 * installs the pasteboard and a trace sink, and then launches the shell. Its helpers turn points
 * of the view into points of the desktop, send the input and let the environment settle, so a test
 * can read the result straight from the dialog, the router or the stored settings.
 */
#include "ShellFixture.h"

#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "launcher/DockAppStore.h"
#include "main-window/AppRouter.h"
#include "main-window/IgnoredAppsPickerDialog.h"
#include "main-window/LauncherDock.h"
#include "main-window/MainView.h"
#include "main-window/MainViewTrace.h"
#include "main-window/SearchTextField.h"
#include "platform/events/KeyChord.h"
#include "platform/events/KeySymbols.h"
#include "platform/sim/BundleWriter.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/MemoryPasteboard.h"
#include "services/SwitcherSettings.h"
#include "settings/SettingsSheetFrame.h"
#include "settings/SettingsView.h"
#include "settings/WindowExclusionRulesSection.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;

QStringList idsOf(const std::vector<InstalledApp>& apps)
{
    QStringList ids;
    for (const InstalledApp& a : apps) ids << a.bundleID;
    return ids;
}

// The shell on the simulated desktop with its main window shown and key; installed: Mail, Notes,
// Safari, 微信 and thirty tools ("Tool 00" … "Tool 29"), enough for a list longer than its
// dialog. Keys go through the simulated keyboard, the wheel and clicks through its pointer, and
// the pasteboard is one of its own.
class MainWindowInputTest : public ShellTest {
protected:
    // The bundles, the pasteboard and the sink are in place before the launch, so that the shell
    // finds them from its start. The assertion at the end stops a test whose window did not become
    // key, since its keys would not reach the window.
    void SetUp() override
    {
        std::vector<std::pair<QString, QString>> apps{{"Mail", "com.apple.mail"},
                                                      {"Notes", "com.apple.Notes"},
                                                      {"Safari", "com.apple.Safari"},
                                                      {QStringLiteral("微信"), "com.tencent.xinWeChat"}};
        // Names are padded to two digits but identifiers are not: for i = 3 the app is "Tool 03"
        // with com.example.tool3. Searches by name depend on that padding.
        for (int i = 0; i < 30; ++i)
            apps.emplace_back(QStringLiteral("Tool %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("com.example.tool%1").arg(i));
        for (const auto& [name, id] : apps)
            sim::BundleWriter::write(sim.resolvePath(QStringLiteral("/Applications/%1.app").arg(name)), {id, name, {}});
        previousPasteboard = system::installPasteboard(&pasteboard);
        // The sink keeps the trace events named dialog as "name:phase", for instance
        // ignoredApps:shown. Both fields are dereferenced unchecked, so such an event must carry
        // them as strings. The sink captures this, hence its removal in TearDown.
        traceToken = addMainViewTraceSink([this](const QString& event, const platform::ValueDict& fields) {
            if (event == QStringLiteral("dialog"))
                dialogEvents << *fields.at(QStringLiteral("dialog")).asString() + ":" + *fields.at(QStringLiteral("phase")).asString();
        });
        launch();
        delegate->showMainWindow();
        env.advance(1.0);
        window = delegate->mainWindowController()->window();
        view = delegate->mainWindowController()->contentView();
        ASSERT_TRUE(mainWindow() && mainWindow()->isKey);
    }
    void TearDown() override
    {
        // The shell is destroyed while the test's pasteboard is still installed, and the previous
        // one comes back after that. The delegate belongs to the base class and would otherwise
        // outlive the pasteboard member. The window and view pointers must not be used after the
        // reset.
        removeMainViewTraceSink(traceToken);
        delegate.reset();
        system::installPasteboard(previousPasteboard);
    }

    void press(const QString& chord)
    {
        // The parsed chord is dereferenced at once, so the text has to be a chord the parser
        // knows, such as cmd+a.
        sim.events().pressKey(*events::parseKeyChord(chord));
        env.settle();
    }
    // Each character by the key that types it (Shift for capitals), as a person types.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            std::optional<events::KeyChord> chord;
            // Looks for the character among key codes 0 to 127, trying each code without Shift
            // first; the first match ends the search. A capital "S" is found as a key with Shift,
            // a space as a key without it.
            for (events::KeyCode code = 0; code < 128 && !chord; ++code)
                for (const bool shift : {false, true})
                    if (!chord && events::characterOfKey(code, shift) == char32_t(c.unicode()))
                        chord = events::KeyChord{code, shift ? events::kShiftFlag : events::ModifierFlags(0)};
            // A fatal assertion in a helper returns from the helper, not from the test, which goes
            // on with the text typed so far. Characters such as 微 have to go through insertText
            // instead.
            ASSERT_TRUE(chord) << "no key types " << QString(c).toStdString();
            sim.events().pressKey(*chord);
            env.settle();
        }
    }

    platform::ServerPoint serverPoint(QPointF inView)
    {
        // The view's y runs down from its top, the screen's up from the bottom. With a frame at y
        // 50 and 1000 high, a view y of 6 becomes 50 + 1000 - 6 = 1044 on the screen; on a display
        // 1080 high that is 36 from the top for the server.
        const platform::ScreenRect frame = window->panel().frame();
        return screens::toServer(platform::ScreenPoint{frame.x + inView.x(), frame.y + frame.height - inView.y()});
    }
    void click(QPointF inView)
    {
        sim.events().click(serverPoint(inView));
        env.settle();
    }
    // Wheel notches (negative: toward the end) with the pointer at a point of the view.
    void wheel(QPointF inView, double dy, double dx = 0)
    {
        // The scroll call takes no position, so the pointer has to be moved to the target first.
        sim.events().moveMouse(serverPoint(inView));
        sim.events().scroll(dy, false, false, dx);
        env.settle();
    }

    // Presents the picker through the router and returns the dialog its layer holds, or null when
    // no such layer came up. The scan for installed apps may still be running then, so tests that
    // need the list advance the clock first.
    IgnoredAppsPickerDialog* openIgnoredPicker()
    {
        view->router().setIgnoredAppsPickerPresented(true);
        env.settle();
        MainViewLayer* layer = view->layer(MainViewLayer::Kind::ignoredApps);
        return layer ? dynamic_cast<IgnoredAppsPickerDialog*>(layer->content()) : nullptr;
    }
    // Shifts a point from the dialog's own coordinates into the view's by the card's top left
    // corner. The layer must be open, since it is dereferenced unchecked.
    QPointF inCard(MainViewLayer::Kind kind, QPointF point) { return view->layer(kind)->cardFrame().topLeft() + point; }

    sim::MemoryPasteboard pasteboard;
    system::Pasteboard* previousPasteboard = nullptr;
    int traceToken = 0;
    QStringList dialogEvents;
    MainWindow* window = nullptr;
    MainView* view = nullptr;
};

TEST_F(MainWindowInputTest, KeysTypeIntoTheOpenPickersFieldAndTheListFollowsEachOneAlsoWhileTheScanRuns)
{
    // Makes the scan take two seconds of simulated time. It has to be added before the picker
    // opens, because the opening starts the scan.
    sim.faults().add(sim::Fault{.service = QStringLiteral("workspace"), .call = QStringLiteral("scanInstalledApps"), .cost = 2.0});
    IgnoredAppsPickerDialog* dialog = openIgnoredPicker();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->isLoading());
    type(QStringLiteral("No"));
    EXPECT_EQ(dialog->searchText(), QStringLiteral("No"));
    EXPECT_TRUE(dialog->isLoading());
    // 2.5 seconds pass the 2.0 that the scan costs. The letters typed meanwhile still apply once
    // the apps are there: "No" matches Notes alone.
    env.advance(2.5);
    ASSERT_FALSE(dialog->isLoading());
    EXPECT_EQ(idsOf(dialog->filteredApps()), QStringList{"com.apple.Notes"});

    // One change per key: each narrows or widens the list at once.
    press(QStringLiteral("delete"));
    press(QStringLiteral("delete"));
    EXPECT_EQ(dialog->filteredApps().size(), dialog->allApps().size());
    std::vector<size_t> shownAfterEachKey;
    for (const QChar c : QStringLiteral("tool 1")) {
        // One character per call, so that the list's size after each key is recorded and a key
        // lost or delivered twice would change the series. "tool 1" can match names but not
        // identifiers, which have no space, and it leaves out Tool 01, where a 0 follows the
        // space.
        type(QString(c));
        shownAfterEachKey.push_back(dialog->filteredApps().size());
    }
    // "t": the thirty tools, Notes and 微信 (com.tencent…); then the tools; "tool 1": Tool 10 … 19.
    EXPECT_THAT(shownAfterEachKey, ElementsAre(32, 30, 30, 30, 30, 10));
}

TEST_F(MainWindowInputTest, TheSearchFieldEditsAsADesktopTextField)
{
    IgnoredAppsPickerDialog* dialog = openIgnoredPicker();
    ASSERT_TRUE(dialog);
    env.advance(1.0);
    const SearchTextField& field = dialog->searchField();

    // The caret decides each result. Left in "mal" puts it before the l, so the i makes "mail".
    // After Home and x it stands behind the x; one Left later, forward delete takes the x away,
    // while delete at the end takes the l.
    type(QStringLiteral("mal"));
    press(QStringLiteral("left"));
    type(QStringLiteral("i"));
    EXPECT_EQ(field.text(), QStringLiteral("mail"));
    press(QStringLiteral("home"));
    type(QStringLiteral("x"));
    EXPECT_EQ(field.text(), QStringLiteral("xmail"));
    press(QStringLiteral("left"));
    press(QStringLiteral("forwarddelete"));
    EXPECT_EQ(field.text(), QStringLiteral("mail"));
    press(QStringLiteral("end"));
    press(QStringLiteral("delete"));
    EXPECT_EQ(field.text(), QStringLiteral("mai"));
    EXPECT_EQ(dialog->searchText(), QStringLiteral("mai"));

    // Select-all by ⌘A and by Ctrl+A alike; typing replaces the selection.
    press(QStringLiteral("cmd+a"));
    // The capital arrives with Shift held and a selection in place, and must replace "mai" rather
    // than extend it.
    type(QStringLiteral("S"));
    EXPECT_EQ(field.text(), QStringLiteral("S"));
    press(QStringLiteral("ctrl+a"));
    press(QStringLiteral("delete"));
    EXPECT_EQ(field.text(), QString());

    // Paste takes what another app copied (a line break would hide in one line: it becomes a
    // space); copy and cut leave the selection there.
    pasteboard.place(QStringLiteral("Safari\n"));
    press(QStringLiteral("cmd+v"));
    EXPECT_EQ(field.text(), QStringLiteral("Safari "));
    // The list still finds Safari although the field now ends in a space, so a trailing space must
    // not spoil the match.
    EXPECT_EQ(idsOf(dialog->filteredApps()), QStringList{"com.apple.Safari"});
    // Selects just the space that the line break became, so the copy yields a single space. The
    // later cut yields "Safari " with that space, which shows that copying removed nothing.
    press(QStringLiteral("shift+left"));
    press(QStringLiteral("cmd+c"));
    EXPECT_EQ(pasteboard.string(), QStringLiteral(" "));
    press(QStringLiteral("cmd+a"));
    press(QStringLiteral("cmd+x"));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("Safari "));
    EXPECT_EQ(field.text(), QString());

    // A name no key types arrives from the input method.
    EXPECT_TRUE(windowing().insertText(QStringLiteral("微信")));
    env.settle();
    EXPECT_EQ(dialog->searchText(), QStringLiteral("微信"));
    EXPECT_EQ(idsOf(dialog->filteredApps()), QStringList{"com.tencent.xinWeChat"});
}

TEST_F(MainWindowInputTest, ReturnSavesAndEscCancelsThePickerWhileItsFieldHasTheKeys)
{
    IgnoredAppsPickerDialog* dialog = openIgnoredPicker();
    ASSERT_TRUE(dialog);
    env.advance(1.0);
    type(QStringLiteral("mail"));
    // "mail" leaves Mail as the one match, so row 0 is its row. After this click on the list,
    // Return must still reach the dialog and save.
    click(inCard(MainViewLayer::Kind::ignoredApps, dialog->rowFrame(0).center()));
    press(QStringLiteral("return"));
    EXPECT_FALSE(view->router().ignoredAppsPickerPresented());
    ASSERT_EQ(SwitcherSettings::storedGlobalIgnoredApps().size(), 1u);
    EXPECT_EQ(SwitcherSettings::storedGlobalIgnoredApps()[0].bundleID, QStringLiteral("com.apple.mail"));

    // Fetched again, because the earlier pointer belongs to a layer that has closed.
    dialog = openIgnoredPicker();
    ASSERT_TRUE(dialog);
    env.advance(1.0);
    // Changes the selection without saving it; Esc has to drop the change, so one app stays
    // stored.
    click(inCard(MainViewLayer::Kind::ignoredApps, dialog->rowFrame(0).center()));
    press(QStringLiteral("esc"));
    EXPECT_FALSE(view->router().ignoredAppsPickerPresented());
    EXPECT_EQ(SwitcherSettings::storedGlobalIgnoredApps().size(), 1u);
    EXPECT_TRUE(mainWindowVisible());
    // Two openings, each ended by exactly one event: saved after Return, cancelled after Esc.
    EXPECT_THAT(dialogEvents, ElementsAre("ignoredApps:shown", "ignoredApps:saved", "ignoredApps:shown", "ignoredApps:cancelled"));
}

TEST_F(MainWindowInputTest, TheWheelScrollsThePickersListAndAClickLandsOnTheRowUnderThePointer)
{
    IgnoredAppsPickerDialog* dialog = openIgnoredPicker();
    ASSERT_TRUE(dialog);
    env.advance(1.0);
    const std::vector<InstalledApp> shown = dialog->filteredApps();
    const QRectF list = dialog->listFrame();
    // Rows are taken as 32 high, so the 34 bundles from SetUp need 1088. More than twice the
    // list's height leaves room for the scrolling below.
    ASSERT_GT(shown.size() * 32.0, list.height() * 2);

    wheel(inCard(MainViewLayer::Kind::ignoredApps, list.center()), -3);
    const double offset = dialog->scrollOffset();
    EXPECT_GT(offset, 0);
    // The row drawn under the list's top edge now, clicked just below that edge.
    const QPointF nearTop(list.center().x(), list.top() + 3);
    // The offset need not be a multiple of the row height. With an offset of 90, for example, the
    // point 3 below the edge lies 93 into the rows, and 93 / 32 gives row 2. Row 0 would not tell
    // a click that counts the scrolling from one that ignores it, hence the assertion.
    const auto under = size_t((nearTop.y() - list.top() + offset) / 32);
    ASSERT_GT(under, 0u);
    click(inCard(MainViewLayer::Kind::ignoredApps, nearTop));
    EXPECT_THAT(dialog->selectedBundleIDs(), ElementsAre(shown[under].bundleID));

    // Up past the start stops at it; down past the end stops with the last row at the bottom.
    wheel(inCard(MainViewLayer::Kind::ignoredApps, list.center()), 50);
    EXPECT_EQ(dialog->scrollOffset(), 0);
    wheel(inCard(MainViewLayer::Kind::ignoredApps, list.center()), -500);
    EXPECT_DOUBLE_EQ(dialog->rowFrame(shown.size() - 1).bottom(), list.bottom());
    // A search that leaves a few rows brings them back into view.
    type(QStringLiteral("mail"));
    // The list stood at its far end before the search; with that offset kept, the one remaining
    // row would lie above the visible part.
    EXPECT_EQ(dialog->scrollOffset(), 0);
    EXPECT_TRUE(list.contains(dialog->rowFrame(0)));
}

TEST_F(MainWindowInputTest, TheWheelMovesTheDocksRowSidewaysToTilesPastTheWindowsWidth)
{
    std::vector<DockApp> apps;
    for (int i = 0; i < 30; ++i) {
        DockApp a;
        a.bundleID = QStringLiteral("com.example.tool%1").arg(i);
        a.name = QStringLiteral("Tool %1").arg(i);
        // The path is padded like the bundle names that SetUp wrote; the name shown is not.
        a.path = QStringLiteral("/Applications/Tool %1.app").arg(i, 2, 10, QLatin1Char('0'));
        apps.push_back(a);
    }
    DockAppStore::shared().assignApps(std::move(apps));
    env.advance(1.0);
    const LauncherDock& dock = view->dock();
    const QRectF frame = dock.frame();
    const size_t last = dock.tiles().size() - 1; // the settings tile
    // Without a tile past the right edge the dock would have nothing to scroll.
    ASSERT_GT(dock.tileFrame(last).right(), frame.right());

    struct Notch {
        const char* what;
        double dy, dx;
    };
    // The notch back up comes last, as it needs an offset above zero to return from.
    const Notch notches[] = {{"vertical wheel", -1, 0}, {"sideways wheel", 0, -1}, {"back up", 1, 0}};
    double before = dock.scrollOffset();
    for (const Notch& n : notches) {
        SCOPED_TRACE(n.what);
        wheel(frame.center(), n.dy, n.dx);
        EXPECT_NE(dock.scrollOffset(), before);
        // One component of each notch is zero, so the sign of the sum is its direction: -1 must
        // raise the offset, 1 must lower it. The check before this one is needed too, since a dock
        // that stood still would pass here for the notch back up.
        EXPECT_EQ(dock.scrollOffset() > before, n.dy + n.dx < 0);
        before = dock.scrollOffset();
    }
    // To the end: the settings tile comes inside the dock and takes its click.
    wheel(frame.center(), -100);
    // Half a point is allowed for rounding. The tile's frame counts the scrolling and is in the
    // view's coordinates, so the click below needs no card offset.
    EXPECT_LE(dock.tileFrame(last).right(), frame.right() + 0.5);
    click(dock.tileFrame(last).center());
    EXPECT_TRUE(view->router().overlay());
}

TEST_F(MainWindowInputTest, EscAndReturnReachASheetOverTheSettingsPageBeforeThePage)
{
    view->router().showSettings();
    env.settle();
    auto* page = dynamic_cast<SettingsView*>(view->layer(MainViewLayer::Kind::settings)->content());
    ASSERT_TRUE(page);
    auto* rules = page->card<WindowExclusionRulesSection>();
    ASSERT_TRUE(rules);

    rules->startNewRule();
    env.settle();
    ASSERT_TRUE(view->openSheet());
    // Return stores the new rule and closes the sheet, but must not go on to the page below, which
    // stays open.
    press(QStringLiteral("return"));
    EXPECT_FALSE(view->openSheet());
    EXPECT_EQ(SwitcherSettings::exclusionRules().size(), 1u);
    EXPECT_TRUE(view->router().overlay());

    rules->startNewRule();
    env.settle();
    ASSERT_TRUE(view->openSheet());
    // Esc drops the second rule, so the count stays at 1. The key is used up by the sheet: it
    // takes another Esc to close the page, and the window outlasts both.
    press(QStringLiteral("esc"));
    EXPECT_FALSE(view->openSheet());
    EXPECT_EQ(SwitcherSettings::exclusionRules().size(), 1u);
    EXPECT_TRUE(view->router().overlay());
    press(QStringLiteral("esc"));
    EXPECT_FALSE(view->router().overlay());
    EXPECT_TRUE(mainWindowVisible());
}

} // namespace
} // namespace velmor::test
