// The selected card as live video on the simulated desktop: which rate and request the settings
// give, the delayed start that follows the selection, the retries and their one failure line, stops
// that race the start, the frames that reach the card and the ones that are dropped.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveThumbnails.h"

#include "platform/sim/CaptureContentBackend.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelWindows.h"
#include "thumbnails/SelectedWindowVideoSession.h"

#include "LiveThumbnailTestWorld.h"
#include "switcher/CloseBatch.h"
#include "switcher/WindowCloser.h"

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Phase = sim::SimWindowStream::Phase;
using CaptureState = SelectedWindowVideoSession::CaptureState;

// Pins the frame rate to 60 once the base set-up has run, so a test that leaves the setting alone
// gets a streaming card. The helpers give two independent views to compare: streams() asks the
// simulated desktop what exists, while videoLines() reads what the switcher traced about it.
class SelectedWindowVideoTest : public LiveThumbnailTest {
protected:
    void SetUp() override
    {
        LiveThumbnailTest::SetUp();
        set("switcher.selectedThumbnailFrameRate", "60");
    }

    // "wid phase" of every stream the desktop still has, in the order they were made.
    std::vector<QString> streams()
    {
        std::vector<QString> out;
        for (const sim::SimWindowStream::State& st : sim.captureContent().streams()) {
            // A phase other than the three named here is reported as "stopped", which is what
            // allStreamsStopped() looks for at the end of the line.
            const char* phase = st.phase == Phase::made       ? "made"
                                : st.phase == Phase::starting ? "starting"
                                : st.phase == Phase::running  ? "running"
                                                              : "stopped";
            out.push_back(QStringLiteral("%1 %2").arg(st.wid).arg(QString::fromLatin1(phase)));
        }
        return out;
    }
    // "state wid[ attempt]" per video line.
    std::vector<QString> videoLines() const
    {
        std::vector<QString> out;
        for (const Event& e : traced) {
            // The trace also holds other kinds of event, such as the refresh batches, so tests can
            // check the video lines without caring what else was traced between them.
            if (e.name != u"video") continue;
            QString line = QStringLiteral("%1 %2").arg(*e.fields.at(QStringLiteral("state")).asString())
                               .arg(e.fields.at(QStringLiteral("wid")).asInt64().value_or(0));
            // The attempt number is added only when the event carries one: a request reads
            // "requested 101", the first start "starting 101 1".
            if (const auto attempt = e.fields.find(QStringLiteral("attempt")); attempt != e.fields.end())
                line += QStringLiteral(" %1").arg(*attempt->second.asInt64());
            out.push_back(line);
        }
        return out;
    }
    // True for an empty list too, so it accepts a stream that was never made or is already gone as
    // well as one that is still held but stopped.
    bool allStreamsStopped()
    {
        const std::vector<QString> all = streams();
        return std::all_of(all.begin(), all.end(), [](const QString& line) { return line.endsWith(u"stopped"); });
    }
    // Counts the calls recorded so far in the whole test, so a test that loops over cases has to
    // compare with a count taken beforehand.
    int stops() { return sim.recorder().count(QStringLiteral("capture"), QStringLiteral("stopCapture")); }
    // Moves the selection and then has the video follow it in the same step, with no simulated
    // time passing in between.
    void select(int index)
    {
        s.session().select(index);
        s.liveThumbnails().updateSelectedWindowVideo();
    }
    // Status 0 means no scripted answer: fault("startCapture", 0, 1.0) just makes the call take
    // 1.0 s, whereas fault("startCapture", -3805) makes it fail. Unless once is set, the fault
    // stays in force until sim.faults().clear(), so a loop must clear it before the next case.
    void fault(const char* call, int status, std::optional<double> cost = std::nullopt, bool once = false)
    {
        sim.faults().add({.service = QStringLiteral("capture"), .call = QString::fromLatin1(call),
                          .answer = status ? std::optional(sim::FaultAnswer::ofStatus(status)) : std::nullopt,
                          .cost = cost,
                          .once = once});
    }
};

TEST_F(SelectedWindowVideoTest, TheFrameRateSettingDecidesWhetherAndHowFastTheCardStreams)
{
    struct Case {
        const char* rate;
        const char* refresh;
        // Empty means that no request at all is expected, which is different from a request with
        // some default rate.
        std::optional<int> fps;
    };
    const Case cases[] = {
        {"general", "all", std::nullopt}, {"bogus", "all", std::nullopt}, {"30", "all", 30},
        {"60", "selected", 60},           {"display", "all", 120},        {"60", "none", std::nullopt},
    };
    // This display covers x from 1920 to 3840, so a panel at x = 2000 lies on it and the "display"
    // case expects its 120 Hz.
    sim.addDisplay({.id = 2, .frame = {1920, 0, 1920, 1080}, .hz = 120});
    open(3);
    // The panel on the second display: "display" takes that screen's rate.
    s.panelWindows().setSwitcherWindowForTesting(std::make_shared<SwitcherPanel>(platform::ScreenRect{2000, 0, 1068, 600}));
    // The cases share one open session, so the order matters: the last one follows a case with a
    // live request and shows that a refresh setting of "none" takes an existing request away.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.refresh);
        set("switcher.selectedThumbnailFrameRate", c.rate);
        set("switcher.thumbnailRefresh", c.refresh);
        s.liveThumbnails().updateSelectedWindowVideo();
        const std::optional<SelectedWindowVideoRequest> request = streamer().request;
        // Has to be an ASSERT: if the request were empty where a rate is expected, the dereference
        // below would be undefined behaviour.
        ASSERT_EQ(request.has_value(), c.fps.has_value());
        if (c.fps) {
            EXPECT_EQ(request->frameRate, *c.fps);
        }
    }
}

TEST_F(SelectedWindowVideoTest, TheRequestIsTheSelectedCardsCanvasInPixels)
{
    set("switcher.imageFit", "contain");
    // Opens with index 1 selected, hence window 102 in the requests below.
    open(3, 1);
    s.liveThumbnails().updateSelectedWindowVideo();
    ASSERT_TRUE(streamer().request);
    // The pixel size is the canvas times the display scale: 224 × 165 at scale 2 gives 448 × 330.
    // Further down, a thumb height of 150 gives 448 × 300 in the same way.
    EXPECT_EQ(*streamer().request, (SelectedWindowVideoRequest{102, 60, 448, 330, {224, 165}, QStringLiteral("contain")}));

    sim.removeDisplay(1); // no screen at all: "display" streams at 60 and the scale is 2
    set("switcher.selectedThumbnailFrameRate", "display");
    s.session().setThumbHeight(150);
    s.liveThumbnails().updateSelectedWindowVideo();
    EXPECT_EQ(*streamer().request, (SelectedWindowVideoRequest{102, 60, 448, 300, {224, 150}, QStringLiteral("contain")}));
}

TEST_F(SelectedWindowVideoTest, TheVideoStartsAfterTheSelectionRestedAndFillsTheCard)
{
    open(3);
    s.liveThumbnails().startLiveThumbnailRefresh();
    EXPECT_THAT(videoLines(), ElementsAre("requested 101"));
    // The start is due 0.3 s after the request. Stopping at 0.29 s and then at 0.31 s pins the
    // delay from both sides.
    env.advance(0.29);
    EXPECT_THAT(streams(), IsEmpty());
    env.advance(0.02);
    EXPECT_THAT(videoLines(), ElementsAre("requested 101", "starting 101 1", "streaming 101 1"));
    EXPECT_THAT(streams(), ElementsAre("101 running"));
    EXPECT_EQ(streamer().streamingWindowID, 101u);
    const sim::SimWindowStream::State state = sim.captureContent().streams().front();
    EXPECT_EQ(state.framesPerSecond, 60);
    // Filling takes the larger of the two ratios, 448/800 = 0.56 over 330/600 = 0.55, so the
    // height becomes 600 × 0.56 = 336, a little more than the card's 330.
    EXPECT_EQ(state.width, 448); // 800 × 600 filling 224 × 165 at scale 2
    EXPECT_EQ(state.height, 336);

    env.advance(0.1);
    ASSERT_TRUE(box(101));
    // The stream runs at 448 × 336 but the card receives 448 × 330: frames are fitted to the
    // canvas before they are stored.
    EXPECT_EQ(box(101)->size(), QSize(448, 330));
    EXPECT_EQ(s.session().thumbnails()[0], box(101));
    EXPECT_FALSE(box(102));

    // The live refresh leaves the streamed card alone.
    traced.clear();
    s.liveThumbnails().liveThumbnailTick();
    EXPECT_THAT(liveBatches(), ElementsAre(102, 103));
}

TEST_F(SelectedWindowVideoTest, AnEqualRequestKeepsTheStreamAndOnlyRenewsTheHandler)
{
    open(3);
    s.liveThumbnails().updateSelectedWindowVideo();
    env.advance(0.5);
    // Holding the session here keeps its address from being reused, so the pointer comparison
    // below can't be satisfied by a new session that happens to land in the same place.
    const std::shared_ptr<SelectedWindowVideoSession> session = streamer().session;
    ASSERT_TRUE(session);
    traced.clear();
    s.liveThumbnails().updateSelectedWindowVideo();
    EXPECT_EQ(streamer().session, session);
    EXPECT_THAT(videoLines(), IsEmpty());
    EXPECT_THAT(streams(), ElementsAre("101 running"));
}

TEST_F(SelectedWindowVideoTest, MovingTheSelectionStopsTheOldStreamAtOnceAndStartsTheNewOneLater)
{
    open(3);
    s.liveThumbnails().updateSelectedWindowVideo();
    env.advance(0.5);
    select(1);
    // Checked before any pending work runs: the streamer gives up the window id inside the call
    // itself, while the stop call to the capture service is only counted after settling.
    EXPECT_FALSE(streamer().streamingWindowID);
    env.settle(); // no time passes
    EXPECT_EQ(stops(), 1);
    EXPECT_THAT(streams(), IsEmpty());
    env.advance(0.2);
    select(2); // within 0.3 s: 102 never starts
    // Counted from select(1), 102 would be due at 0.3 s, and 103, selected at 0.2 s, at 0.5 s.
    // This advance ends at 0.49 s, past the first and just short of the second; the next one ends
    // at 0.51 s.
    env.advance(0.29);
    EXPECT_THAT(streams(), IsEmpty());
    env.advance(0.02);
    EXPECT_THAT(streams(), ElementsAre("103 running"));
    EXPECT_EQ(streamer().streamingWindowID, 103u);
}

TEST_F(SelectedWindowVideoTest, ACardThatIsMinimizedHiddenOrClosingGetsNoVideo)
{
    // The selected card is 101 at index 0. The last case queues 102 instead, so closing another
    // window is enough to end the video of the selected one.
    const std::vector<std::pair<const char*, std::function<void(AppWindowSwitcher&)>>> cases = {
        {"minimized", [](AppWindowSwitcher& sw) { sw.session().cardsForTesting()[0].isMinimized = true; }},
        {"hidden", [](AppWindowSwitcher& sw) { sw.session().cardsForTesting()[0].isAppHidden = true; }},
        {"closing", [](AppWindowSwitcher& sw) { sw.windowCloser().stateForTesting().pendingCloseWindowIDs = {101}; }},
        {"close work elsewhere", [](AppWindowSwitcher& sw) { sw.closeBatch().stateForTesting().closeQueue = {102}; }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        open(3);
        s.liveThumbnails().updateSelectedWindowVideo();
        env.advance(0.5);
        ASSERT_EQ(streamer().streamingWindowID, 101u);
        // Earlier cases have already added their own stops to the recorder, so only the difference
        // counts.
        const int before = stops();
        change(s);
        s.liveThumbnails().updateSelectedWindowVideo();
        EXPECT_FALSE(streamer().request);
        EXPECT_FALSE(streamer().frameHandler);
        env.settle();
        EXPECT_EQ(stops(), before + 1);
        EXPECT_THAT(streams(), IsEmpty());
        // The closer and the batch keep this state outside the cards, so it is emptied by hand;
        // left in place it would deny the next case the stream it has to begin with.
        s.windowCloser().stateForTesting().pendingCloseWindowIDs.clear();
        s.closeBatch().stateForTesting().closeQueue.clear();
    }
}

TEST_F(SelectedWindowVideoTest, ThreeFailedStartsLogOnceAndDropTheRequest)
{
    struct Case {
        const char* name;
        std::function<void()> script;
        QString error;
    };
    // The starts fail at different points, yet the traced lines are the same for each case; only
    // the error text in the log tells them apart.
    const Case cases[] = {
        {"start fails", [this] { fault("startCapture", -3805); }, QStringLiteral("starting the capture failed (-3805)")},
        {"not shareable", [this] { sim.updateCaptureLook(101, [](sim::CaptureLook& l) { l.shareableAlways = true; }); },
         QStringLiteral("目标窗口暂未进入屏幕内容列表")},
        {"no permission", [this] { sim.setScreenRecording(false); }, QStringLiteral("缺少屏幕录制权限")},
        {"output refused", [this] { fault("addStreamOutput", -3802); }, QStringLiteral("adding the stream output failed (-3802)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The obstacle is in place before the switcher opens, so the very first attempt already
        // meets it.
        c.script();
        traced.clear();
        open(3);
        s.liveThumbnails().updateSelectedWindowVideo();
        // Attempts fall at about 0.3, 0.6 and 0.9 s, because each retry waits the same 0.3 s as
        // the first start. The extra 0.05 s lets the third one fail.
        env.advance(0.3 * 3 + 0.05);
        EXPECT_THAT(videoLines(), ElementsAre("requested 101", "starting 101 1", "failed 101 1", "starting 101 2",
                                              "failed 101 2", "starting 101 3", "failed 101 3"));
        EXPECT_FALSE(streamer().request);
        EXPECT_FALSE(streamer().session);
        const QString line = QStringLiteral("[SelectedWindowVideoStreamer] [窗口 WindowSwitcher,选中视频刷新-20261105-01] "
                                            "视频流启动或运行失败 wid=101 fps=60 error=%1")
                                 .arg(c.error);
        // The log is not emptied between cases, but the error text differs in each, so a count of
        // 1 means one line for three failed attempts.
        EXPECT_EQ(env.logLines().count(line), 1);
        env.advance(2.0);
        // Seven is one request plus three pairs of starting and failed; two more seconds add
        // nothing, so there is no fourth attempt.
        EXPECT_THAT(videoLines(), testing::SizeIs(7));
        sim.faults().clear();
        sim.setScreenRecording(true);
        sim.updateCaptureLook(101, [](sim::CaptureLook& l) { l.shareableAlways = false; });
    }
}

TEST_F(SelectedWindowVideoTest, AStreamThatStopsWithAnErrorIsStartedAgain)
{
    open(3);
    s.liveThumbnails().updateSelectedWindowVideo();
    env.advance(0.5);
    // Struck only once, so the restarted stream isn't hit by the same error and can stay up.
    fault("streamError", -3821, std::nullopt, true);
    env.advance(0.1);
    EXPECT_FALSE(streamer().streamingWindowID);
    env.advance(0.3);
    EXPECT_EQ(streamer().streamingWindowID, 101u);
    // The restart counts as attempt 2 although the first attempt had reached streaming: getting
    // that far did not set the number back.
    EXPECT_THAT(videoLines(), ElementsAre("requested 101", "starting 101 1", "streaming 101 1", "failed 101 1",
                                          "starting 101 2", "streaming 101 2"));
}

TEST_F(SelectedWindowVideoTest, AStopDuringTheStartLeavesNoStream)
{
    const std::vector<std::pair<const char*, const char*>> cases = {{"while fetching content", "getShareableContent"},
                                                                    {"while capture starts", "startCapture"}};
    for (const auto& [name, slowCall] : cases) {
        SCOPED_TRACE(name);
        fault(slowCall, 0, 1.0);
        open(3);
        s.liveThumbnails().updateSelectedWindowVideo();
        // The start began at 0.3 s and its slow call takes 1.0 s, so at 0.4 s the stop arrives in
        // the middle of that call.
        env.advance(0.4); // the start is under way
        // Keeps the session alive past the stop, so that its final state can still be read once
        // the streamer has let go of it.
        const std::shared_ptr<SelectedWindowVideoSession> session = streamer().session;
        ASSERT_TRUE(session);
        EXPECT_EQ(session->captureState, CaptureState::starting);
        s.liveThumbnails().stopLiveThumbnails();
        // Long enough for the slow call to return after the stop; its late success must not bring
        // the stream or a frame back.
        env.advance(2.0);
        EXPECT_TRUE(allStreamsStopped());
        EXPECT_EQ(session->captureState, CaptureState::stopped);
        EXPECT_FALSE(streamer().streamingWindowID);
        EXPECT_FALSE(box(101));
        sim.faults().clear();
    }
}

TEST_F(SelectedWindowVideoTest, OnlyCompleteFramesReachTheCard)
{
    open(3);
    sim.updateCaptureLook(101, [](sim::CaptureLook& l) { l.streamStatus = int(capture::FrameStatus::idle); });
    s.liveThumbnails().updateSelectedWindowVideo();
    env.advance(1.0);
    // Streaming refers to the capture running, not to pictures arriving: the id is set even though
    // idle frames have left the card empty.
    EXPECT_EQ(streamer().streamingWindowID, 101u);
    EXPECT_FALSE(box(101));
    sim.updateCaptureLook(101, [](sim::CaptureLook& l) { l.streamStatus = int(capture::FrameStatus::complete); });
    env.advance(0.1);
    EXPECT_TRUE(box(101));
}

TEST_F(SelectedWindowVideoTest, FramesForAnEndedSessionOrAnotherCardAreDropped)
{
    open(3);
    // Already the size of the canvas, so the accepted frame can be compared with the stored one as
    // it is.
    const QImage frame = sim::WindowRenderer::render(101, QSize(448, 330));
    const QUuid token = s.session().ownershipToken();
    // Each refused call has a single thing wrong: here a token from another session, next a card
    // that isn't selected, then a card that is being closed.
    s.liveThumbnails().applySelectedVideoFrame(frame, QUuid::createUuid(), 101);
    s.liveThumbnails().applySelectedVideoFrame(frame, token, 102);
    EXPECT_FALSE(box(101));
    EXPECT_FALSE(box(102));
    s.windowCloser().stateForTesting().pendingCloseWindowIDs = {101};
    s.liveThumbnails().applySelectedVideoFrame(frame, token, 101);
    EXPECT_FALSE(box(101));
    s.windowCloser().stateForTesting().pendingCloseWindowIDs.clear();
    // Exactly the call that was refused above; it passes now that the window is no longer closing,
    // so nothing else had held it back.
    s.liveThumbnails().applySelectedVideoFrame(frame, token, 101);
    EXPECT_EQ(box(101), frame);
    EXPECT_EQ(s.session().thumbnails()[0], frame);
}

TEST_F(SelectedWindowVideoTest, AFailedStopIsLoggedAndTheSessionEndsStopped)
{
    open(3);
    s.liveThumbnails().updateSelectedWindowVideo();
    env.advance(0.5);
    const std::shared_ptr<SelectedWindowVideoSession> session = streamer().session;
    ASSERT_TRUE(session);
    fault("stopCapture", -3808);
    // Stops the session directly, not through the streamer. The state is "stopping" as soon as the
    // call returns, and the service's answer is handled later.
    session->stop();
    EXPECT_EQ(session->captureState, CaptureState::stopping);
    env.advance(0.1);
    // An error from the service still ends in "stopped", so a failed stop can't leave the session
    // waiting in "stopping".
    EXPECT_EQ(session->captureState, CaptureState::stopped);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[SelectedWindowVideoSession] [窗口 WindowSwitcher,SCStream停止-20261105-01] "
                                          "停止视频流失败 wid=101 error=stopping the capture failed (-3808)")));
}

TEST(SelectedWindowVideoFrameOutputTest, AtMostOneDeliveryIsPendingAndItCarriesTheNewestFrame)
{
    SimEnvironment env;
    ensureQtApplication();
    std::vector<QImage> delivered;
    auto output = std::make_shared<SelectedWindowVideoFrameOutput>(
        [&](const QImage& image) { delivered.push_back(image); }, nullptr, QStringLiteral("fill"),
        platform::Size{224, 165}, QSizeF(800, 600), QSizeF(448, 330));
    // The default status 0 is accepted as a complete frame; the variant number lets the test tell
    // which sample was delivered.
    auto sample = [](int variant, int status = 0) {
        capture::StreamSample s;
        s.frameStatus = status;
        s.imageBuffer = sim::WindowRenderer::render(101, QSize(448, 336), {.variant = variant});
        return s;
    };
    output->didOutputSampleBuffer(sample(1), capture::StreamOutputType::screen);
    output->didOutputSampleBuffer(sample(2), capture::StreamOutputType::screen);
    output->didOutputSampleBuffer(sample(3), capture::StreamOutputType::screen);
    // A suspended frame is dropped on arrival and doesn't displace the one waiting, so sample 3
    // remains the newest usable frame.
    output->didOutputSampleBuffer(sample(4, int(capture::FrameStatus::suspended)), capture::StreamOutputType::screen);
    EXPECT_TRUE(output->isDeliveryScheduled());
    env.settle();
    ASSERT_EQ(delivered.size(), 1u);
    // Fitting sample 3 again gives the expected picture: samples 1 and 2 were replaced while the
    // single delivery was still pending.
    EXPECT_EQ(delivered[0], *output->fittedFrame(sample(3)));
    EXPECT_FALSE(output->isDeliveryScheduled());

    // Three otherwise good samples, each spoiled in one way: no attachments, no status, or a fully
    // transparent picture. None of them yields a fitted frame.
    capture::StreamSample unattached = sample(5);
    unattached.hasAttachments = false;
    capture::StreamSample noStatus = sample(5);
    noStatus.frameStatus.reset();
    capture::StreamSample transparent = sample(5);
    transparent.imageBuffer = sim::WindowRenderer::render(101, QSize(448, 336), {.transparent = true});
    for (const capture::StreamSample& dropped : {unattached, noStatus, transparent})
        EXPECT_FALSE(output->fittedFrame(dropped));

    output->didOutputSampleBuffer(sample(6), capture::StreamOutputType::screen);
    output->invalidate(); // the session let go: the waiting frame goes
    env.settle();
    // Still the one delivery from before: sample 6 was waiting when the output was invalidated,
    // and settling no longer hands it over.
    EXPECT_EQ(delivered.size(), 1u);
}

} // namespace
} // namespace velmor::test
