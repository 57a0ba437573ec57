/*
 * Runs whole scripts against a small simulated mail world and checks the JSON lines they print for
 * the panel commands. A command registered here fills the switcher session with made-up cards and
 * shows the panel, and the commands under test then dump, click, photograph or move it. Scripts
 * advance time after opening, because the panel fades in. A script whose commands all succeed ends
 * with status 0, while a refused command gives status 2 and an error line.
 */
#include "model/AXWindowInfo.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptLine.h"
#include "services/EntryTrace.h"
#include "support/SimEnvironment.h"
#include "switcher-views/SwitcherTheme.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelWindows.h"
#include "tools/ScriptRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>

namespace velmor::scenario {
namespace {

// Sessions open the panel after a hot key's verdict; here the cards are set and the panel shown the
// way the session does it, so the panel commands have a panel to work on.
const CommandRegistrar openPanel("test-open-panel", [](ScenarioContext&, const ScriptLine& line) {
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    const int count = int(line.integer(QStringLiteral("cards")));
    // A script may open the panel several times, so the cards of the previous opening are dropped
    // first.
    s.session().cardsForTesting().clear();
    for (int i = 0; i < count; ++i) {
        AXWindowInfo card;
        // Card i is window 101 + i, which is how the tests turn an index into a wid: hidden=1
        // marks window 102.
        card.windowID = uint32_t(101 + i);
        card.title = QStringLiteral("Window %1").arg(i + 1);
        card.owner.pid = 501;
        // `hidden=N`: card N's app is hidden; `desktop=N`: card N is on the second desktop.
        card.isAppHidden = line.optionalInteger(QStringLiteral("hidden")) == i;
        // Without the option the optional is empty and equals no index, so no card is moved.
        if (line.optionalInteger(QStringLiteral("desktop")) == i) card.desktopIndex = 2;
        s.session().cardsForTesting().push_back(card);
    }
    // Thumbnails are matched to cards by index, so there must be one slot per card, here all
    // empty.
    s.session().thumbnailsForTesting().assign(size_t(count), std::nullopt);
    // Selected before the panel is shown, so it opens on the page of that card: index=15 of 16
    // cards opens the second page.
    s.session().select(int(line.optionalInteger(QStringLiteral("index")).value_or(0)));
    s.panelWindows().showSwitcherPanel();
});

// A value that is missing or not an array gives an empty vector, which fails the comparison with
// an expected frame.
std::vector<double> numbers(const QJsonValue& array)
{
    std::vector<double> out;
    for (const QJsonValue& v : array.toArray()) out.push_back(v.toDouble());
    return out;
}

// The message of the run's error line; empty without one.
QString errorMessage(const RunResult& r)
{
    const std::vector<QJsonObject> errors = linesOf(r, "error");
    return errors.empty() ? QString() : errors.back().value("message").toString();
}

TEST(PanelCommandsTest, DumpShowsThePanelMidFadeWithItsDotsOverlaysAndTheViewsInputs)
{
    // The three dumps are taken with no panel, 0.1 seconds into the fade, and after it has ended.
    const RunResult r = run(QString::fromLatin1(kMailWorld) + "dump panel\n"
                                                          "test-open-panel cards=16 index=15\n"
                                                          "advance 0.1\n"
                                                          "dump panel\n"
                                                          "advance 1\n"
                                                          "dump panel\n");
    ASSERT_EQ(r.status, 0) << r.lines.join('\n').toStdString();
    const std::vector<QJsonObject> dumps = linesOf(r, "dump", "panel");
    ASSERT_EQ(dumps.size(), 3u);
    // isNull is false for a missing key, so the dump must name the field and give it as null even
    // when no panel is open.
    EXPECT_TRUE(dumps[0].value("switcherWindow").isNull());
    EXPECT_TRUE(dumps[0].value("view").isNull());

    const QJsonObject mid = dumps[1];
    const QJsonObject panel = mid.value("switcherWindow").toObject();
    // Centred on the 1920-wide screen and in the 1055 points of visible height: (1920 - 1328) / 2
    // = 296 and (1055 - 753) / 2 = 151.
    EXPECT_EQ(numbers(panel.value("frame")), (std::vector<double>{296, 151, 1328, 753}));
    EXPECT_GT(panel.value("alpha").toDouble(), 0.02);
    EXPECT_LT(panel.value("alpha").toDouble(), 1);
    EXPECT_EQ(panel.value("level").toInt(), 101);
    EXPECT_TRUE(panel.value("isKey").toBool());
    EXPECT_EQ(panel.value("cornerRadius").toDouble(), 22);
    EXPECT_EQ(panel.value("visualEffect").toObject().value("material").toString(), QStringLiteral("hudWindow"));
    const QJsonObject dots = mid.value("pageDots").toObject();
    // Centred under the panel, as 946.5 + 27 / 2 = 960, with the top edge at 135 + 11 = 146, which
    // is 5 points below the panel's 151.
    EXPECT_EQ(numbers(dots.value("frame")), (std::vector<double>{946.5, 135, 27, 11}));
    // The dots fade together with the panel, so the two must agree at any moment of the animation.
    EXPECT_EQ(dots.value("alpha").toDouble(), panel.value("alpha").toDouble());
    EXPECT_EQ(dots.value("pageCount").toInt(), 2);
    // Pages count from zero, so this is the second of the two.
    EXPECT_EQ(dots.value("currentPage").toInt(), 1);
    EXPECT_EQ(dots.value("level").toInt(), 102);
    EXPECT_TRUE(dots.value("ignoresMouseEvents").toBool());
    EXPECT_EQ(mid.value("overlays").toArray().size(), 1);
    const QJsonObject view = mid.value("view").toObject();
    // The exact total makes this fail when an input or a derived value is added to the dump or
    // dropped from it, so the sum must change along with the view.
    EXPECT_EQ(view.size(), 43 + 24); // the inputs, then the grid's state and derived values
    EXPECT_EQ(view.value("windows").toArray().size(), 16);
    EXPECT_EQ(view.value("selectedIndex").toInt(), 15);
    EXPECT_EQ(view.value("initialPage").toInt(), 1);
    EXPECT_TRUE(view.value("customTitleColor").isNull());
    EXPECT_TRUE(view.value("onCardFrames").toBool());

    EXPECT_EQ(dumps[2].value("switcherWindow").toObject().value("alpha").toDouble(), 1);
    EXPECT_EQ(dumps[2].value("pageDots").toObject().value("alpha").toDouble(), 1);
}

TEST(PanelCommandsTest, DumpGivesTheDotColourInTheAppearanceOfTheMomentAndEachCardsMarksAndOpacityAsDrawn)
{
    // The same panel stays open while the appearance changes, so the second dump shows whether the
    // colour is looked up at dump time or was kept from opening.
    const RunResult r = run(QString::fromLatin1(kMailWorld) + "test-open-panel cards=16 index=0 hidden=1 desktop=2\n"
                                                          "advance 1\n"
                                                          "dump panel\n"
                                                          "appearance dark\n"
                                                          "settle\n"
                                                          "dump panel\n");
    ASSERT_EQ(r.status, 0) << r.lines.join('\n').toStdString();
    const std::vector<QJsonObject> dumps = linesOf(r, "dump", "panel");
    ASSERT_EQ(dumps.size(), 2u);
    const auto dotColour = [](const QJsonObject& dump) {
        return dump.value("pageDots").toObject().value("currentDotColor").toString();
    };
    EXPECT_EQ(dotColour(dumps[0]), SwitcherTheme::light().selectedStroke.name(QColor::HexArgb).toUpper());
    EXPECT_EQ(dotColour(dumps[1]), SwitcherTheme::dark().selectedStroke.name(QColor::HexArgb).toUpper());

    const QJsonArray cards = dumps[0].value("cards").toArray();
    // Finds a card by window number. An unknown number gives an empty object, and the checks below
    // then fail instead of reading another card.
    const auto card = [&](int wid) {
        for (const QJsonValue& c : cards)
            if (c.toObject().value("wid").toInt() == wid) return c.toObject();
        return QJsonObject();
    };
    EXPECT_EQ(card(101).value("cardOpacity").toDouble(), 1);
    // Window 102 is the one whose app is hidden, so it is drawn dimmed.
    EXPECT_EQ(card(102).value("cardOpacity").toDouble(), 0.68);
    const auto light = [&](int wid, const char* which) {
        return card(wid).value("lights").toObject().value(QLatin1String(which)).toObject();
    };
    // The red light carries text only for a card on another desktop: window 103 was put on desktop
    // 2 and shows that number, while window 101 has an explicit null.
    EXPECT_TRUE(light(101, "red").value("text").isNull());
    EXPECT_EQ(light(103, "red").value("mark").toString(), QStringLiteral("number"));
    EXPECT_EQ(light(103, "red").value("text").toString(), QStringLiteral("2"));
    EXPECT_EQ(light(101, "green").value("mark").toString(), QStringLiteral("symbol"));
    EXPECT_EQ(light(101, "green").value("text").toString(), QStringLiteral("arrow.up.left.and.arrow.down.right"));
}

TEST(PanelCommandsTest, ClicksReachACardOrAnOverlayAndSnapshotsRenderThePanel)
{
    // The last click is meant to fail: the panel opened with the first card selected, so card 15
    // lies on the second page. It comes last so that the earlier output is complete.
    const RunResult r = run(QString::fromLatin1(kMailWorld) + "trace entries on\n"
                                                          "test-open-panel cards=16\n"
                                                          "advance 0.5\n"
                                                          "panel click card=2\n"
                                                          // Both clicks end the session: each finds a panel of its own.
                                                          "test-open-panel cards=16\n"
                                                          "advance 0.5\n"
                                                          "panel click outside\n"
                                                          "test-open-panel cards=16\n"
                                                          "advance 0.5\n"
                                                          "snapshot panel path=panel.png dots scale=1\n"
                                                          "snapshot panel path=panel2.png\n"
                                                          "panel click card=15\n");
    // Comes from the final click alone; the entries and snapshots checked below were printed
    // before it.
    EXPECT_EQ(r.status, 2);
    std::vector<QString> entries;
    for (const QJsonObject& e : linesOf(r, "entry")) {
        const QString name = e.value("name").toString();
        // The trace may hold other entries, so only the two outcomes of a click are kept, in
        // order: the card confirms and the outside click dismisses.
        if (name == u"confirmSelection" || name == u"dismissSwitcher") entries.push_back(name);
    }
    EXPECT_EQ(entries, (std::vector<QString>{QStringLiteral("confirmSelection"), QStringLiteral("dismissSwitcher")}));
    const std::vector<QJsonObject> snapshots = linesOf(r, "snapshot", "panel");
    ASSERT_EQ(snapshots.size(), 2u);
    // With the dots: 5 + 11 points more under the panel.
    EXPECT_EQ(numbers(snapshots[0].value("pixels")), (std::vector<double>{1328, 753 + 16}));
    // Without scale= the picture uses the display's scale of 2, and without dots it covers the
    // panel alone: 2 × 1328 by 2 × 753.
    EXPECT_EQ(numbers(snapshots[1].value("pixels")), (std::vector<double>{2656, 1506}));
    // Card 15 is on the page not shown.
    EXPECT_EQ(errorMessage(r), QStringLiteral("panel click: card 15 has no frame on the page shown"));
}

TEST(PanelCommandsTest, MetricsRepositionAndTheOsVersion)
{
    // The version line stands before the mail world because it is refused after start. The
    // position and title settings change while the panel is open, and the reposition command then
    // has to apply them.
    const RunResult r = run(QStringLiteral("os version=26.1\n") + QString::fromLatin1(kMailWorld) +
                            "switcher metrics cards=7\n"
                            "switcher metrics cards=16 title-size=large\n"
                            "switcher metrics cards=0 title-style=float\n"
                            "switcher metrics cards=7 no-screen\n"
                            "test-open-panel cards=3\n"
                            "defaults set switcher.verticalPosition string top\n"
                            "defaults set switcher.titleStyle string float\n"
                            "switcher reposition\n"
                            "advance 1\n"
                            "dump panel\n");
    ASSERT_EQ(r.status, 0) << r.lines.join('\n').toStdString();
    const std::vector<QJsonObject> metrics = linesOf(r, "result", "switcher metrics");
    ASSERT_EQ(metrics.size(), 4u);
    // Seven cards take two rows of up to five. The width of 1284 is five cards of 244 and four
    // gaps of 16.
    EXPECT_EQ(metrics[0].value("gridMetrics").toObject(),
              (QJsonObject{{"columns", 5}, {"rows", 2}, {"width", 1284}, {"height", 466}, {"rowGaps", 16}, {"gap", 16}}));
    // The frame adds 44 points to the grid each way, 1284 to 1328 and 466 to 510, and is centred
    // in the visible height: (1055 - 510) / 2 = 272.5.
    EXPECT_EQ(numbers(metrics[0].value("frame")), (std::vector<double>{296, 272.5, 1328, 510}));
    EXPECT_EQ(numbers(metrics[1].value("frame")), (std::vector<double>{296, 145, 1328, 765}));
    EXPECT_EQ(metrics[1].value("pageLayout").toObject().value("pageCount").toInt(), 2);
    // With no cards the grid has no width, so only the 44 points around it remain.
    EXPECT_EQ(numbers(metrics[2].value("frame")), (std::vector<double>{938, 503.5, 44, 48}));
    // 808 is three columns: 3 × 244 + 2 × 16 + 44.
    EXPECT_EQ(numbers(metrics[3].value("frame")), (std::vector<double>{260, 0, 808, 267}));
    // macOS 26 with the glass on: the system draws it, no visual-effect view. The panel takes the
    // floating titles' height and slides to the top: 8 below the visible frame's top (1055, the
    // menu bar's 25 points off the screen's 1080).
    const QJsonObject panel = linesOf(r, "dump", "panel").back().value("switcherWindow").toObject();
    EXPECT_TRUE(panel.value("visualEffect").isNull());
    // Frames are measured from the bottom left, so the panel's y is the visible top less the gap
    // of 8 and its own height of 249, which is 798.
    EXPECT_EQ(numbers(panel.value("frame")), (std::vector<double>{556, 1055 - 8 - 249, 808, 249}));
}

TEST(PanelCommandsTest, AnEffectPlaysOverTheStillPictureOfAnOpenPanelsCard)
{
    // Three cards have indices 0 to 2, so card=1 plays and card=3 is the first index out of range.
    const RunResult r = run(QString::fromLatin1(kMailWorld) + "test-open-panel cards=3\n"
                                                          "advance 0.5\n"
                                                          "effect play rect=400,300,224,236 kind=wipe card=1\n"
                                                          "effect play rect=400,300,224,236 kind=wipe card=3\n");
    EXPECT_EQ(r.status, 2);
    const std::vector<QJsonObject> plays = linesOf(r, "effect");
    // The refused effect prints no line of its own; only the first one appears, under id 1.
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].value("id").toInt(), 1);
    EXPECT_EQ(errorMessage(r), QStringLiteral("effect play: no card 3 (the panel has 3)"));
}

TEST(PanelCommandsTest, CommandsThatNeedAPanelSaySoAndTheVersionComesBeforeStart)
{
    struct Case {
        const char* script;
        const char* message;
    };
    // Each script follows the mail world, which has already started but has no panel open. That is
    // enough to refuse the first three commands, and it makes the version line come too late.
    const Case cases[] = {
        {"panel click card=0\n", "panel click: no switcher panel is open"},
        {"snapshot panel path=p.png\n", "snapshot panel: no switcher panel is open"},
        {"effect play rect=200,300,120,90 card=0\n", "effect play: no switcher panel is open"},
        {"os version=26\n", "os version=…: the version is a fact of launch; give it before start"},
        {"switcher metrics cards=-1\n", "switcher metrics: cards= cannot be negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const RunResult r = run(QString::fromLatin1(kMailWorld) + QString::fromLatin1(c.script));
        EXPECT_EQ(r.status, 2);
        // Read as UTF-8 because the version message contains an ellipsis character.
        EXPECT_EQ(errorMessage(r), QString::fromUtf8(c.message));
    }
    // Given before any start, so here it is the malformed number that is refused and not the
    // timing.
    EXPECT_EQ(run(QStringLiteral("os version=26.x\n")).status, 2);
}

} // namespace
} // namespace velmor::scenario
