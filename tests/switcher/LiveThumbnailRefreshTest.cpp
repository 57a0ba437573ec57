// The open panel's live thumbnails on the simulated desktop: the modes and tick intervals, which
// cards a tick captures, the change filter, full-screen settling, late results, the re-capture with
// the live refresh off, and the pause and last-frame freeze around a window's change of state. The
// panel is a bare SwitcherPanel of eight-card pages; captures go through the window server.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/OpenSession.h"
#include "switcher/ThumbnailCapture.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Task.h"
#include "switcher/PanelWindows.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include "LiveThumbnailTestWorld.h"
#include "switcher/CloseBatch.h"
#include "switcher/WindowCloser.h"

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Cache = SwitcherThumbnailCache;
using LiveThumbnailRefreshTest = LiveThumbnailTest;

// Each row is a pair of settings and the pacer state it must give. With both keys absent the
// refresh runs at 30. Frame values other than the offered ones are mapped, not refused: "1" ends
// at 15 and "45" at 30. An unknown refresh word such as "bogus" keeps the pacer stopped, just as
// "none" does.
TEST_F(LiveThumbnailRefreshTest, TheModeAndTheIntervalComeFromTheSettings)
{
    struct Case {
        const char* refresh; // nullptr: absent
        const char* frames;  // nullptr: absent
        bool running;
        int interval;
    };
    const Case cases[] = {
        {nullptr, nullptr, true, 30}, {"all", "60", true, 60},   {"selected", "15", true, 15},
        {"all", "1", true, 15},       {"all", "45", true, 30},   {"none", "60", false, 0},
        {"bogus", "60", false, 0},
    };
    open(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.refresh ? c.refresh : "(absent)") << " " << (c.frames ? c.frames : "(absent)"));
        // Stopping the refresh and removing both keys puts the row back to the unset state.
        // Without the removal, a row with a nullptr would inherit the value the row before it had
        // written.
        s.liveThumbnails().stopLiveThumbnails();
        defaults::remove(QStringLiteral("switcher.thumbnailRefresh"));
        defaults::remove(QStringLiteral("switcher.thumbnailRefreshFrames"));
        if (c.refresh) set("switcher.thumbnailRefresh", c.refresh);
        if (c.frames) set("switcher.thumbnailRefreshFrames", c.frames);
        s.liveThumbnails().startLiveThumbnailRefresh();
        EXPECT_EQ(s.liveThumbnails().pacer()->isRunning(), c.running);
        // The interval is compared only while the pacer runs, so the 0 in the stopped rows is a
        // filler and no promise about the field.
        if (c.running) {
            EXPECT_EQ(s.liveThumbnails().pacer()->interval, c.interval);
        }
    }
}

TEST_F(LiveThumbnailRefreshTest, OffModeTicksCaptureNothing)
{
    set("switcher.thumbnailRefresh", "none");
    open(3);
    // tick() calls the tick directly and does not go through the pacer, so this shows that the
    // tick itself respects the mode, even if something calls it while the refresh is off.
    tick();
    EXPECT_THAT(liveBatches(), IsEmpty());
}

TEST_F(LiveThumbnailRefreshTest, ATickCapturesTheEligibleCardsOfTheSelectionsPage)
{
    // With eight cards to a page, index 9 lies on page 9 / 8 = 1, which holds the indexes 8 to 11.
    open(12, 9); // page 1: cards 109…112
    tick();
    EXPECT_THAT(liveBatches(), ElementsAre(109, 110, 111, 112));

    traced.clear();
    open(10, 0); // page 0: cards 101…108
    // Each of the next steps rules out one card of the page for a different reason: 102 is
    // minimized, 103 hidden with its app, 104 waiting to be closed, 105 without a picture, 106
    // shown as video and 107 held by a static capture. Of 101 to 108 that leaves the two ends, 101
    // and 108.
    s.session().cardsForTesting()[1].isMinimized = true;
    s.session().cardsForTesting()[2].isAppHidden = true;
    s.windowCloser().stateForTesting().pendingCloseWindowIDs = {104};
    s.session().thumbnailsForTesting()[4].reset(); // never captured: never refreshed live
    streamer().request = SelectedWindowVideoRequest{.windowID = 106};
    bool held = false;
    dispatch::Task<void>::start(dispatch::main(), std::nullopt, [&]() -> dispatch::Async<void> {
        held = (co_await s.thumbnailCapture().acquireStaticCaptureOwnership(107)).has_value();
    });
    // The ownership of 107 is taken inside a task on the main queue, and held is written there.
    // The task has to finish before the tick, or 107 would still be free and would be captured
    // too.
    env.settle();
    ASSERT_TRUE(held);
    tick();
    EXPECT_THAT(liveBatches(), ElementsAre(101, 108));
    s.windowCloser().stateForTesting().pendingCloseWindowIDs.clear();
    streamer().request.reset();
}

TEST_F(LiveThumbnailRefreshTest, AtMostEightLiveCapturesAreInFlight)
{
    struct Case {
        int held;
        std::vector<int64_t> started;
    };
    // The live captures already held and the newly started ones add up to at most eight: 5 held
    // leave room for three, 8 for none and 7 for one. Cards are taken in page order, so the first
    // ones get the free places.
    const std::vector<Case> cases = {{5, {101, 102, 103}}, {8, {}}, {7, {101}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        traced.clear();
        // Page 0 has eight eligible cards here, so a shorter list can come only from the limit and
        // not from a lack of cards.
        open(16, 0);
        std::vector<QUuid> tokens;
        // The owners 201 and up are not cards of the panel. They use up places without making a
        // card of the page ineligible, and their tokens are kept because the release asks for
        // them.
        for (int i = 0; i < c.held; ++i) tokens.push_back(*s.thumbnailCapture().tryAcquireLiveCaptureOwnership(uint32_t(201 + i)));
        tick();
        EXPECT_EQ(liveBatches(), c.started);
        for (int i = 0; i < c.held; ++i)
            s.thumbnailCapture().releaseThumbnailCaptureOwnership(uint32_t(201 + i), tokens[size_t(i)], ThumbnailCapture::CaptureOwnerKind::live);
    }
}

TEST_F(LiveThumbnailRefreshTest, TheSelectedModeWaitsForTheSelectionToRest)
{
    set("switcher.thumbnailRefresh", "selected");
    open(3, 0);
    // Starting records the current selection, 101, as the one being watched. The pacer is then
    // stopped, so that no tick of its own can restart or complete the wait between the steps
    // below.
    s.liveThumbnails().startLiveThumbnailRefresh();
    s.liveThumbnails().pacer()->stop(); // the test ticks by hand
    EXPECT_EQ(s.liveThumbnails().selectedWID(), 101u);

    s.session().select(1);
    s.liveThumbnails().liveThumbnailTick(); // the first tick after the move only restarts the dwell
    EXPECT_EQ(s.liveThumbnails().selectedWID(), 102u);
    // The wait is counted from the tick that noticed the new selection, not from select(). After
    // 0.29 s it is still too early, and after 0.29 + 0.02 = 0.31 s the capture starts, which
    // brackets the rest time between those two values.
    env.time.advanceClock(0.29);
    s.liveThumbnails().liveThumbnailTick();
    EXPECT_THAT(liveBatches(), IsEmpty());
    env.time.advanceClock(0.02);
    s.liveThumbnails().liveThumbnailTick();
    EXPECT_THAT(liveBatches(), ElementsAre(102));
}

TEST_F(LiveThumbnailRefreshTest, OnlyAVisibleChangeReplacesTheCardsPicture)
{
    open(2);
    tick(); // the placeholder pictures differ from any capture
    EXPECT_THAT(liveFrames(), ElementsAre("101 applied", "102 applied"));
    ASSERT_TRUE(box(101));
    // An applied frame goes to two places, the card's live box and the session's thumbnail, and
    // both must hold the same picture.
    EXPECT_EQ(s.session().thumbnails()[0], box(101));
    const QImage first = *box(101);

    traced.clear();
    tick(); // nothing changed on screen
    EXPECT_THAT(liveFrames(), ElementsAre("101 unchanged", "102 unchanged"));
    EXPECT_EQ(box(101), first);

    traced.clear();
    // Only 101 is drawn differently, so the change filter has to decide for each card on its own:
    // 101 is replaced while 102, captured in the same tick, is reported as unchanged.
    sim.updateCaptureLook(101, [](sim::CaptureLook& look) { look.renderVariant = 1; });
    tick();
    EXPECT_THAT(liveFrames(), ElementsAre("101 applied", "102 unchanged"));
    EXPECT_NE(box(101), first);
    EXPECT_EQ(s.session().thumbnails()[0], box(101));

    // Neither window has changed since the last tick: 101 still shows variant 1 and 102 its first
    // look. That both are applied now is therefore due to the sensitivity setting alone.
    traced.clear();
    set("switcher.thumbnailRefreshSensitivity", "original");
    tick(); // every frame is taken
    EXPECT_THAT(liveFrames(), ElementsAre("101 applied", "102 applied"));
}

TEST_F(LiveThumbnailRefreshTest, TheTickRunsOnThePacerAndFollowsTheWindowsUntilStopped)
{
    set("switcher.thumbnailRefreshFrames", "15"); // a tick every 0.25 s at 60 Hz
    open(1);
    s.liveThumbnails().startLiveThumbnailRefresh();
    // The first tick comes one interval after the start, not at once: nothing at 0.24 s, one
    // capture by 0.26 s.
    env.advance(0.24);
    EXPECT_THAT(liveBatches(), IsEmpty());
    env.advance(0.02);
    EXPECT_THAT(liveBatches(), ElementsAre(101));
    s.liveThumbnails().stopLiveThumbnails();
    // A second holds four intervals of 0.25 s, so a pacer that was still running would add more
    // entries to the list.
    env.advance(1.0);
    EXPECT_THAT(liveBatches(), ElementsAre(101));
    EXPECT_FALSE(box(101)); // the cards fall back to their static pictures
}

TEST_F(LiveThumbnailRefreshTest, ALateResultChangesNothingButGivesItsWindowBack)
{
    // Making each capture take 1 s opens a gap between its start and its result. The row's change
    // happens inside that gap, and the 1.5 s advanced later carry the test past the result.
    sim.faults().add({.service = QStringLiteral("windowserver"), .call = QStringLiteral("hwCaptureWindowList"), .cost = 1.0});
    struct Case {
        const char* name;
        std::function<void(AppWindowSwitcher&)> meanwhile;
        const char* reason;
    };
    const Case cases[] = {
        {"panel closed", [](AppWindowSwitcher& sw) { sw.panelWindows().setSwitcherWindowForTesting(nullptr); }, "panelClosed"},
        {"new session", [](AppWindowSwitcher& sw) { sw.session().setGenerationForTesting(sw.session().generation() + 1); }, "staleSession"},
        {"now streamed", [this](AppWindowSwitcher&) { streamer().request = SelectedWindowVideoRequest{.windowID = 101}; },
         "video"},
        {"closing", [](AppWindowSwitcher& sw) { sw.closeBatch().stateForTesting().closeQueue = {101}; }, "closing"},
        {"minimized", [](AppWindowSwitcher& sw) { sw.session().cardsForTesting()[0].isMinimized = true; }, "minimized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        traced.clear();
        open(1);
        const std::optional<QImage> before = s.session().thumbnails()[0];
        // The tick is called directly because the fixture's tick() would also move the time on.
        // The change should come right after the capture has started and taken its ownership.
        s.liveThumbnails().liveThumbnailTick();
        EXPECT_THAT(s.thumbnailCapture().liveOwners(), testing::SizeIs(1));
        c.meanwhile(s);
        env.advance(1.5);
        // The ownership must be given back even though the picture is dropped. A kept one would go
        // on using one of the eight live places and block later captures of the window.
        EXPECT_THAT(s.thumbnailCapture().liveOwners(), IsEmpty());
        EXPECT_THAT(liveFrames(), ElementsAre(QStringLiteral("101 dropped %1").arg(QString::fromLatin1(c.reason))));
        EXPECT_EQ(s.session().thumbnails()[0], before);
        EXPECT_FALSE(box(101));
        // All rows use window 101, so a stream request or a close queue left over from one row
        // would make the next row drop its frame for the wrong reason.
        streamer().request.reset();
        s.closeBatch().stateForTesting().closeQueue.clear();
    }
}

TEST_F(LiveThumbnailRefreshTest, AWindowSettlingIntoFullScreenKeepsItsOldShapeForTwoAndAHalfSeconds)
{
    open(1);
    s.session().beginFullscreenTransition(101, dispatch::uptime());
    // The transition has just begun, and the picture from open() is 448 × 330, an aspect of about
    // 1.36. A capture of nearly that aspect is taken for the window before its change, so it is
    // dropped and the transition stays open.
    tick(); // the capture has the old thumbnail's aspect: the window has not changed shape yet
    EXPECT_THAT(liveFrames(), ElementsAre("101 dropped fullscreenSettling"));
    EXPECT_TRUE(s.session().fullscreenTransitions().contains(101));

    traced.clear();
    // The stored picture now has the aspect 448 / 252, about 1.78, against about 1.36 before. The
    // same capture therefore counts as a new shape: it is applied, and the transition ends early.
    s.session().thumbnailsForTesting()[0] = filledPicture(448, 252); // more than 10 % apart
    tick();
    EXPECT_THAT(liveFrames(), ElementsAre("101 applied"));
    EXPECT_FALSE(s.session().fullscreenTransitions().contains(101));

    traced.clear();
    // The window needs a new look here, because the frame applied above would otherwise make the
    // change filter answer "unchanged" and hide whether the old transition still blocks.
    sim.updateCaptureLook(101, [](sim::CaptureLook& look) { look.renderVariant = 1; });
    s.session().beginFullscreenTransition(101, dispatch::uptime() - 2.5); // older than the settling time
    tick();
    EXPECT_THAT(liveFrames(), ElementsAre("101 applied"));
    EXPECT_TRUE(s.session().fullscreenTransitions().contains(101)); // ignored and left in place
}

TEST_F(LiveThumbnailRefreshTest, WithTheLiveRefreshOffPicturesAreCapturedAgainOnDemand)
{
    set("switcher.thumbnailRefresh", "none");
    open(3);
    const QImage old = *s.session().thumbnails()[1];
    // 102 is captured along with 101 but must keep its picture because its box holds a live frame.
    // 103 is left out of the batch because its app is hidden.
    s.liveThumbnails().frames()->box(102)->setImage(old); // a card that shows a live frame keeps it
    s.session().cardsForTesting()[2].isAppHidden = true;
    s.thumbnailCapture().recaptureThumbnails({101, 102, 103});
    EXPECT_THAT(s.thumbnailCapture().tasks().missing, testing::SizeIs(1));
    env.advance(1.0);

    // The batches are collected without a filter, since liveBatches() passes over those whose
    // origin is "recapture".
    std::vector<platform::ValueDict> batches;
    for (const Event& e : traced)
        if (e.name == u"batch") batches.push_back(e.fields);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].at(QStringLiteral("by")).asString(), QStringLiteral("recapture"));
    EXPECT_THAT(numbers(batches[0].at(QStringLiteral("wids"))), ElementsAre(101, 102));
    EXPECT_EQ(batches[0].at(QStringLiteral("store")).asBool(), false);
    EXPECT_EQ(batches[0].at(QStringLiteral("useCache")).asBool(), false);
    EXPECT_NE(s.session().thumbnails()[0], old);
    EXPECT_EQ(s.session().thumbnails()[1], old);
    // The batch neither reads nor writes the cache, so the new picture of 101 reaches the
    // session's card while the cache still has no valid entry for it.
    EXPECT_FALSE(Cache::hasValidThumbnail(s.session().cards()[0]));
    EXPECT_THAT(s.thumbnailCapture().tasks().missing, IsEmpty());

    traced.clear();
    set("switcher.thumbnailRefresh", "selected"); // the live refresh covers these windows
    s.thumbnailCapture().recaptureThumbnails({101});
    env.advance(1.0);
    EXPECT_THAT(traced, IsEmpty());
}

TEST_F(LiveThumbnailRefreshTest, APauseWithNothingLiveSchedulesNothing)
{
    open(2);
    // The counts are taken after open() and before the pause. The refresh was never started, so
    // the pause has nothing to bring back and must leave both the scheduled tasks and the resume
    // generation as they were.
    const size_t pending = env.time.pendingTaskCount();
    const int generation = s.liveThumbnails().resumeGeneration();
    s.liveThumbnails().pauseLiveThumbnailRefresh();
    EXPECT_EQ(env.time.pendingTaskCount(), pending);
    EXPECT_EQ(s.liveThumbnails().resumeGeneration(), generation);
    EXPECT_FALSE(s.liveThumbnails().isResumePending());
}

TEST_F(LiveThumbnailRefreshTest, ABurstOfPausesResumesOnceAfterTheLast)
{
    open(2);
    s.liveThumbnails().startLiveThumbnailRefresh();
    const double start = dispatch::uptime();
    // The pauses fall at 0, 0.2 and 0.4 s. Each one replaces the resume planned by the one before,
    // so the resumes that would have been due at 0.55 and 0.75 s do not happen and the single one
    // comes at 0.4 + 0.55 = 0.95 s.
    for (int i = 0; i < 3; ++i) {
        if (i) env.advance(0.2);
        s.liveThumbnails().pauseLiveThumbnailRefresh();
        EXPECT_FALSE(s.liveThumbnails().pacer()->isRunning());
    }
    env.advance(0.549);
    EXPECT_THAT(liveStateTimes("resumed"), IsEmpty());
    env.advance(0.002);
    EXPECT_THAT(liveStateTimes("resumed"), ElementsAre(testing::DoubleNear(start + 0.4 + 0.55, 1e-6)));
    EXPECT_TRUE(s.liveThumbnails().pacer()->isRunning());
    EXPECT_FALSE(s.liveThumbnails().isResumePending());
    env.advance(2.0);
    EXPECT_THAT(liveStateTimes("resumed"), testing::SizeIs(1));
}

TEST_F(LiveThumbnailRefreshTest, APauseWhoseSessionEndedDoesNotResume)
{
    open(2);
    s.liveThumbnails().startLiveThumbnailRefresh();
    s.liveThumbnails().pauseLiveThumbnailRefresh();
    // A new generation stands for a new session. The resume planned by the pause belongs to the
    // old one, so when its time comes within the 1 s below it must not start the pacer.
    s.session().setGenerationForTesting(s.session().generation() + 1);
    env.advance(1.0);
    EXPECT_THAT(liveStateTimes("resumed"), IsEmpty());
    EXPECT_TRUE(s.liveThumbnails().isResumePending()); // the next start is up to the new session
    EXPECT_FALSE(s.liveThumbnails().pacer()->isRunning());
}

TEST_F(LiveThumbnailRefreshTest, FreezingKeepsTheLiveFrameElseTheThumbnailAndLogsOnce)
{
    open(3);
    s.liveThumbnails().startLiveThumbnailRefresh();
    // The live frame is drawn as variant 2 so that it differs from the card's picture, which lets
    // the checks tell which of the two was frozen.
    QImage live = sim::WindowRenderer::render(101, QSize(448, 330), {.variant = 2});
    s.liveThumbnails().frames()->box(101)->setImage(live);
    const QImage thumbnail = *s.session().thumbnails()[1];
    s.session().thumbnailsForTesting()[2].reset(); // neither a live frame nor a picture: skipped
    streamer().request = SelectedWindowVideoRequest{.windowID = 102};

    // Four windows are asked for and two frozen: 101 from its live frame and 102 from its
    // thumbnail. 103 has neither, and 999 is no card of the session. The log line must report the
    // same numbers.
    s.liveThumbnails().freezeLastFrames({101, 102, 103, 999}, Cache::FrozenReason::minimized);
    EXPECT_EQ(s.session().thumbnails()[0], live);
    const std::map<uint32_t, Cache::FrozenEntry> frozen = Cache::allFrozenEntries();
    ASSERT_TRUE(frozen.contains(101));
    ASSERT_TRUE(frozen.contains(102));
    EXPECT_FALSE(frozen.contains(103));
    EXPECT_EQ(frozen.at(101).image, Cache::imageDownscaledForFreeze(live));
    EXPECT_EQ(frozen.at(102).image, Cache::imageDownscaledForFreeze(thumbnail));
    EXPECT_EQ(frozen.at(101).reasons, Cache::bits(Cache::FrozenReason::minimized));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] [窗口 WindowSwitcher,last-frame-freeze-20261106-01] "
                                          "窗口状态变更前冻结最后帧 reason=1 requested=4 frozen=2 videoWid=102")));
    EXPECT_FALSE(s.liveThumbnails().pacer()->isRunning()); // paused around the change
    EXPECT_FALSE(streamer().request);

    // The first freeze dropped the stream request, so this one reports videoWid=nil. It also shows
    // that a window frozen for one reason can be frozen again for another.
    s.liveThumbnails().freezeLastFrames({102}, Cache::FrozenReason::hidden);
    EXPECT_TRUE(env.hasLog(QStringLiteral("窗口状态变更前冻结最后帧 reason=2 requested=1 frozen=1 videoWid=nil")));
}

} // namespace
} // namespace velmor::test
