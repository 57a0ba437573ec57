// The prewarms on the simulated desktop: the cards they build from the window server's list, the
// start-up thumbnail prewarm's checks, batches and yield to a panel, the panel-view prewarm built off
// screen, and the new-window prewarm with its retry. Mail (501) and Notes (502) run on display 1's
// Space 11; display 2 shows the full-screen Space 14.

#include "switcher/AppWindowSwitcher.h"

#include "model/AXWindowInfo.h"
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Task.h"
#include "platform/windowserver/Constants.h"
#include "platform/workspace/RunningApplication.h"
#include "support/SimEnvironment.h"
#include "support/ValueNumbers.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/PanelWindows.h"
#include "switcher/ThumbnailCapture.h"
#include "switcher/ThumbnailPrewarm.h"
#include "switcher/WindowCards.h"
#include "thumbnails/SwitcherCaptureTrace.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using Cache = SwitcherThumbnailCache;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests start a prewarm, move the simulated time and then compare the recorded capture batches
// and log lines. A batch is told apart by its origin: "prewarm" for the start-up run, "newWindow"
// for a reported window and "redrawn" for one that was drawn on.
class PrewarmTest : public SimTest {
protected:
    static constexpr int32_t kMail = 501;
    static constexpr int32_t kNotes = 502;
    AppWindowSwitcher& s = AppWindowSwitcher::shared();

    struct Batch {
        QString by;
        std::vector<int64_t> wids;
        // The uptime at which the batch was traced. Some tests compare it with plain values such
        // as 3.0, others subtract a start time they took themselves.
        double time = 0;
    };
    std::vector<Batch> batches;

    PrewarmTest()
    {
        ensureQtApplication();
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}})
            .addDisplay({.id = 2, .frame = {1440, 0, 1280, 800}})
            .addSpace({.id = 11, .display = 1})
            .addSpace({.id = 14, .display = 2, .type = sim::kSpaceFullScreen});
        sim.launchApp({.pid = kMail, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
        sim.launchApp({.pid = kNotes, .bundleId = QStringLiteral("com.example.notes"), .name = QStringLiteral("Notes")});
        env.settle();
        // The sink keeps only the batch events and holds this fixture by pointer, so the
        // destructor has to remove it from the shared trace.
        SwitcherCaptureTrace::shared().setSink([this](const QString& event, const platform::ValueDict& fields) {
            if (event == u"batch")
                batches.push_back({fields.at(QStringLiteral("by")).asString().value_or(QString()),
                                   numbers(fields.at(QStringLiteral("wids"))), dispatch::uptime()});
        });
    }
    ~PrewarmTest() override { SwitcherCaptureTrace::shared().setSink(nullptr); }

    static void set(const char* k, platform::Value v) { defaults::set(QString::fromLatin1(k), std::move(v)); }

    // Windows first…first+count-1 of Mail on Space 11, the last one in front.
    void openMailWindows(uint32_t first, int count)
    {
        for (int i = 0; i < count; ++i) {
            const uint32_t wid = first + uint32_t(i);
            sim.openWindow({.wid = wid, .pid = kMail, .title = QStringLiteral("W%1").arg(wid), .spaces = {11}});
        }
        env.settle();
    }

    // The search is for a part of the line, so the text matters: 启动预热 finds the start-up thumbnail
    // lines but not those with 启动UI预热, while 预热 alone finds the lines of both and of the
    // new-window prewarm.
    QStringList logged(const QString& text) const
    {
        QStringList out;
        for (const QString& line : env.logLines())
            if (line.contains(text)) out << line;
        return out;
    }
    QStringList prewarmLines() const { return logged(QStringLiteral("预热")); }

    std::vector<std::vector<int64_t>> batchesBy(const char* by) const
    {
        std::vector<std::vector<int64_t>> out;
        for (const Batch& b : batches)
            if (b.by == QLatin1String(by)) out.push_back(b.wids);
        return out;
    }
    std::vector<double> batchTimesBy(const char* by) const
    {
        std::vector<double> out;
        for (const Batch& b : batches)
            if (b.by == QLatin1String(by)) out.push_back(b.time);
        return out;
    }

    // Undoes what a case that keeps the prewarm off changed: its settings, the permission, its panel.
    void undoOffCase()
    {
        for (const char* k : {"switcher.startupThumbnailPrewarm", "switcher.thumbnailCacheLimit"})
            defaults::remove(QString::fromLatin1(k));
        sim.setScreenRecording(true);
        s.panelWindows().setSwitcherWindowForTesting(nullptr);
    }

    // Only the panel's window is set and no session is opened. That is enough for the prewarms,
    // which give way to a panel that is up.
    void openPanel() { s.panelWindows().setSwitcherWindowForTesting(std::make_shared<SwitcherPanel>(platform::ScreenRect{0, 0, 1068, 600})); }
    void failCaptures(std::optional<uint32_t> wid = std::nullopt, bool once = false)
    {
        // The capture answers with nothing, as for a window that has no content yet. With once
        // set, the fault is used up by the first capture it hits and the next one succeeds.
        sim.faults().add({.service = QStringLiteral("windowserver"), .call = QStringLiteral("hwCaptureWindowList"),
                          .wid = wid, .answer = sim::FaultAnswer::none(), .once = once});
    }
    void captureCost(double seconds)
    {
        sim.faults().add({.service = QStringLiteral("windowserver"), .call = QStringLiteral("hwCaptureWindowList"),
                          .cost = seconds});
    }
    void created(uint32_t wid, int32_t pid) { s.prewarm().prewarmNewWindow({workspace::RunningApplication(pid, 1), wid}, pid); }
    // This counts the captures the window server was asked for in the whole test, independent of
    // the trace and of any clearing of batches.
    int captures() { return sim.recorder().count(QStringLiteral("windowserver"), QStringLiteral("hwCaptureWindowList")); }
    // Mail's window, on screen with its picture stored by the new-window prewarm; no batch seen yet.
    AXWindowInfo storedMailWindow(uint32_t wid)
    {
        openMailWindows(wid, 1);
        created(wid, kMail);
        // Five seconds cover the half second before the first capture and also a retry. The
        // batches are then cleared, so that a test sees only what its own steps cause.
        env.advance(5);
        batches.clear();
        return *WindowCards::newWindowInfo(wid, kMail);
    }
    // The redrawn captures' times after `start`.
    std::vector<double> redrawnTimesSince(double start) const
    {
        std::vector<double> out;
        for (double t : batchTimesBy("redrawn")) out.push_back(t - start);
        return out;
    }
};

// --- Cards ---

TEST_F(PrewarmTest, NewWindowCardsFollowTheWindowServerEntry)
{
    namespace ws = windowserver;
    sim.launchApp({.pid = 503, .bundleId = QStringLiteral("com.example.agent"), .name = QStringLiteral("Agent"),
                   .policy = workspace::ActivationPolicy::prohibited});
    sim.openWindow({.wid = 101, .pid = kMail, .title = QStringLiteral("Report.txt - Editor"), .spaces = {11}})
        .openWindow({.wid = 102, .pid = kMail, .title = QStringLiteral("Inbox — Mail"), .spaces = {11}})
        .openWindow({.wid = 103, .pid = kMail, .title = QStringLiteral("Song – Player - Store"), .spaces = {11}})
        .openWindow({.wid = 104, .pid = kMail, .title = QStringLiteral(" - Untitled"), .spaces = {11}})
        .openWindow({.wid = 105, .pid = kMail, .title = QStringLiteral("Plain"), .spaces = {11}})
        .openWindow({.wid = 106, .pid = kMail, .title = QString(), .spaces = {11}})
        .openWindow({.wid = 107, .pid = kMail, .title = QStringLiteral("Film - Player"), .spaces = {14}})
        .openWindow({.wid = 108, .pid = kMail, .title = QStringLiteral("Palette"), .spaces = {11}, .layer = 3})
        .openWindow({.wid = 109, .pid = kMail, .title = QStringLiteral("Dock tile"), .spaces = {11}, .minimized = true})
        .openWindow({.wid = 110, .pid = 503, .title = QStringLiteral("Agent"), .spaces = {11}})
        .openWindow({.wid = 111, .pid = sim.ownPid(), .title = QStringLiteral("Velmor"), .spaces = {11}})
        .openWindow({.wid = 112, .pid = kMail, .frame = {0, 0, 1, 1}, .spaces = {11}})
        .openWindow({.wid = 113, .pid = kMail, .frame = {0, 0, 400, 300}, .spaces = {11}, .alpha = 0})
        .openWindow({.wid = 114, .pid = kMail, .frame = {0, 0, 400, 300}, .spaces = {11}});
    // The bounds of 114 are replaced by an empty value. The expected skip line shows how this is
    // handled: width and height are taken as -1.0, and the window is skipped as too small.
    sim.setWindowInfoOverride(114, ws::kCGWindowBounds, platform::Value());
    env.settle();
    set("switcher.titleMode", platform::Value(QStringLiteral("truncated")));

    struct Case {
        uint32_t wid;
        int32_t pid;
        std::optional<QString> title; // none: no card
        bool fullscreen = false;
        const char* skipLine = nullptr;
    };
    // The title is cut at the earliest of the separators " - ", " — " and " – ", so the title of
    // 103, which has two of them, becomes "Song". The rows without a title are windows that must
    // give no card, and of these only the invisible helper windows, 112 to 114, are also logged.
    const Case cases[] = {
        {101, kMail, QStringLiteral("Report.txt")},
        {102, kMail, QStringLiteral("Inbox")},
        {103, kMail, QStringLiteral("Song")},                  // the earliest separator wins
        {104, kMail, QStringLiteral(" - Untitled")},           // nothing before it: the full title
        {105, kMail, QStringLiteral("Plain")},
        {106, kMail, QStringLiteral("Mail")},                  // no name: the app's
        {107, kMail, QStringLiteral("Film"), true},            // only on a full-screen Space
        {105, kNotes, std::nullopt},                           // reported for another process
        {999, kMail, std::nullopt},                            // not listed
        {108, kMail, std::nullopt},                            // a floating layer
        {109, kMail, std::nullopt},                            // off screen
        {110, 503, std::nullopt},                              // an app that may not have windows
        {111, sim.ownPid(), std::nullopt},                     // our own
        {112, kMail, std::nullopt, false, "wid=112 pid=501 宽=1.0 高=1.0 alpha=1.0"},
        {113, kMail, std::nullopt, false, "wid=113 pid=501 宽=400.0 高=300.0 alpha=0.0"},
        {114, kMail, std::nullopt, false, "wid=114 pid=501 宽=-1.0 高=-1.0 alpha=1.0"},
    };
    for (const Case& c : cases) {
        // The log grows with each row, so the number of skip lines before the call marks where the
        // lines of this row begin.
        const qsizetype before = logged(QStringLiteral("跳过不可见辅助窗")).size();
        const std::optional<AXWindowInfo> card = WindowCards::newWindowInfo(c.wid, c.pid);
        const QStringList skips = logged(QStringLiteral("跳过不可见辅助窗")).mid(before);
        ASSERT_EQ(card.has_value(), c.title.has_value()) << c.wid << " pid " << c.pid;
        if (card) {
            EXPECT_EQ(card->title, *c.title) << c.wid;
            EXPECT_EQ(card->windowID, c.wid);
            EXPECT_EQ(card->owner.pid, c.pid);
            EXPECT_EQ(card->isFullscreen, c.fullscreen) << c.wid;
            // The card is built from the window server's entry alone, so it has no accessibility
            // element yet.
            EXPECT_FALSE(card->window.has_value());
            EXPECT_FALSE(card->isMinimized);
        }
        if (c.skipLine)
            EXPECT_THAT(skips, ElementsAre(QStringLiteral("[AppWindowSwitcher] 跳过不可见辅助窗 ") + QString::fromUtf8(c.skipLine)));
        else
            EXPECT_THAT(skips, IsEmpty()) << c.wid;
    }

    set("switcher.titleMode", platform::Value(QStringLiteral("full")));
    // The same window gives its full title as soon as the setting changes, so the title mode is
    // read at each call.
    EXPECT_EQ(WindowCards::newWindowInfo(101, kMail)->title, QStringLiteral("Report.txt - Editor"));
}

TEST_F(PrewarmTest, StartupCandidatesAreTheFrontMostCardsUpToTheLimit)
{
    openMailWindows(101, 4);
    sim.openWindow({.wid = 201, .pid = kNotes, .title = QStringLiteral("Palette"), .spaces = {11}, .layer = 3})
        .openWindow({.wid = 202, .pid = kNotes, .title = QStringLiteral("Notes"), .spaces = {11}});
    env.settle();
    auto wids = [](const std::vector<AXWindowInfo>& cards) {
        std::vector<uint32_t> out;
        for (const AXWindowInfo& c : cards) out.push_back(c.windowID);
        return out;
    };
    // The cards come front to back. 202 was opened last and leads, followed by Mail's windows from
    // the newest to the oldest, while the floating palette 201 is left out.
    EXPECT_THAT(wids(WindowCards::startupPrewarmCandidates(10)), ElementsAre(202, 104, 103, 102, 101));
    // The limit counts accepted cards, so the palette that was filtered out does not use up one of
    // the two places.
    EXPECT_THAT(wids(WindowCards::startupPrewarmCandidates(2)), ElementsAre(202, 104));
    EXPECT_THAT(WindowCards::startupPrewarmCandidates(0), IsEmpty());

    // When the window server gives no list, both functions answer with no cards, even for 202,
    // which was found a moment ago.
    sim.faults().add({.service = QStringLiteral("windowserver"), .call = QStringLiteral("copyWindowInfo"),
                      .answer = sim::FaultAnswer::none()});
    EXPECT_THAT(WindowCards::startupPrewarmCandidates(10), IsEmpty());
    EXPECT_FALSE(WindowCards::newWindowInfo(202, kNotes));
}

// --- Start-up thumbnail prewarm ---

TEST_F(PrewarmTest, StartupPrewarmsAreScheduledOnceAt3And4Seconds)
{
    openMailWindows(101, 1);
    set("switcher.thumbnailCacheToDisk", platform::Value(false));
    // Both prewarms are scheduled twice to show that the second call adds nothing. The counts
    // after a minute confirm it.
    for (int i = 0; i < 2; ++i) {
        s.prewarm().scheduleStartupThumbnailPrewarm();
        s.prewarm().scheduleStartupUIPrewarm();
    }
    EXPECT_TRUE(s.prewarm().thumbnailPrewarmScheduled());
    EXPECT_TRUE(s.prewarm().uiPrewarmScheduled());
    // The task does not exist until its delay is over: there is none at 2.999 s, and at 3.0 s it
    // is there and has already sent its batch.
    env.advance(2.999);
    EXPECT_FALSE(s.prewarm().thumbnailPrewarmTask());
    env.advance(0.001);
    ASSERT_TRUE(s.prewarm().thumbnailPrewarmTask());
    EXPECT_THAT(batchTimesBy("prewarm"), ElementsAre(3.0));
    env.advance(0.999);
    EXPECT_THAT(logged(QStringLiteral("启动UI预热")), IsEmpty());
    // The panel-view prewarm follows at 4.0 s. It reports one picture because the thumbnail
    // prewarm had put it into memory one second before.
    env.advance(0.001);
    EXPECT_THAT(logged(QStringLiteral("启动UI预热")), ElementsAre(QStringLiteral("[AppWindowSwitcher] 启动UI预热完成 卡数=1 带图=1 硬盘模式=false")));
    EXPECT_TRUE(s.prewarm().thumbnailPrewarmTask().isFinished());

    env.advance(60);
    EXPECT_EQ(batchesBy("prewarm").size(), 1u);
    EXPECT_EQ(prewarmLines().size(), 2);
}

// Each check in a world of its own: the start-up prewarm runs once per switcher.
struct StartupCheck {
    const char* name;
    bool prewarmOff = false;
    bool cacheOff = false;
    bool noPermission = false;
    bool noWindow = false;
    // The text that follows the common prefix in the log. It names the one check that stopped the
    // run.
    const char* line;
};

class StartupCheckTest : public PrewarmTest, public ::testing::WithParamInterface<StartupCheck> {};

TEST_P(StartupCheckTest, StopsThePrewarmWithItsLineAndNoPrompt)
{
    const StartupCheck& c = GetParam();
    // A window that could be captured is on screen, so unless the row minimizes it, only the
    // switched-off feature or the missing permission can stop the prewarm.
    openMailWindows(101, 1);
    if (c.prewarmOff) set("switcher.startupThumbnailPrewarm", platform::Value(false));
    if (c.cacheOff) set("switcher.thumbnailCacheLimit", platform::Value(QStringLiteral("0")));
    if (c.noPermission) sim.setScreenRecording(false);
    if (c.noWindow) sim.minimize(101);
    env.settle();
    s.prewarm().scheduleStartupThumbnailPrewarm();
    env.advance(10);
    EXPECT_THAT(logged(QStringLiteral("启动预热")),
                ElementsAre(QStringLiteral("[AppWindowSwitcher] 启动预热跳过：") + QString::fromUtf8(c.line)));
    EXPECT_THAT(batches, IsEmpty());
    EXPECT_EQ(captures(), 0);
    // Without the permission the prewarm must give up quietly. It runs in the background, where a
    // system prompt would have no visible cause.
    EXPECT_EQ(sim.recorder().count(QStringLiteral("capture"), QStringLiteral("requestScreenCaptureAccess")), 0);
}

// Some rows fail several checks at once and so fix their order: the switch comes before the cache
// limit, the cache limit before the permission and the permission before the search for windows.
// The line of the first failing check is the one that is logged.
INSTANTIATE_TEST_SUITE_P(
    Prewarm, StartupCheckTest,
    ::testing::Values(StartupCheck{"switchedOff", true, false, false, false, "已关闭开机后台预热"},
                      StartupCheck{"switchedOffBeforeTheCache", true, true, true, false, "已关闭开机后台预热"},
                      StartupCheck{"cacheOff", false, true, false, false, "缩略图常驻缓存已关闭"},
                      StartupCheck{"cacheOffBeforePermission", false, true, true, false, "缩略图常驻缓存已关闭"},
                      StartupCheck{"noPermission", false, false, true, true, "未授予屏幕录制权限"},
                      StartupCheck{"noWindow", false, false, false, true, "无在屏真窗"}),
    [](const ::testing::TestParamInfo<StartupCheck>& param) { return std::string(param.param.name); });

TEST_F(PrewarmTest, StartupBatchesAreOneWindowOnDiskAndEightInMemoryWithAPauseAfterEach)
{
    openMailWindows(101, 10);
    s.prewarm().scheduleStartupThumbnailPrewarm();
    env.advance(60);
    // The cache-to-disk setting is left untouched here, and the pictures go one window to a batch,
    // from the front window 110 back to 101.
    EXPECT_THAT(batchesBy("prewarm"), ElementsAre(ElementsAre(110), ElementsAre(109), ElementsAre(108), ElementsAre(107),
                                                  ElementsAre(106), ElementsAre(105), ElementsAre(104), ElementsAre(103),
                                                  ElementsAre(102), ElementsAre(101)));
    EXPECT_THAT(logged(QStringLiteral("启动预热")),
                ElementsAre(QStringLiteral("[AppWindowSwitcher] 启动预热完成：候选 10 张，入缓存 10 张")));
    const std::vector<double> times = batchTimesBy("prewarm");
    // The pause of at least 16 ms is checked between each pair of neighbouring batches, so the
    // main queue gets time for other work all through the run.
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 0.016) << i;
}

TEST_F(PrewarmTest, StartupBatchesInMemoryTakeEightAtATime)
{
    openMailWindows(101, 10);
    set("switcher.thumbnailCacheToDisk", platform::Value(false));
    s.prewarm().scheduleStartupThumbnailPrewarm();
    env.advance(60);
    // Ten windows are split into eight and two, still front to back. With the disk cache off, a
    // batch no longer stands for a single window.
    EXPECT_THAT(batchesBy("prewarm"), ElementsAre(ElementsAre(110, 109, 108, 107, 106, 105, 104, 103), ElementsAre(102, 101)));
    const std::vector<double> times = batchTimesBy("prewarm");
    ASSERT_EQ(times.size(), 2u);
    EXPECT_GE(times[1] - times[0], 0.016);
    EXPECT_THAT(logged(QStringLiteral("启动预热")),
                ElementsAre(QStringLiteral("[AppWindowSwitcher] 启动预热完成：候选 10 张，入缓存 10 张")));
}

struct CandidateLimit {
    const char* cacheLimit;
    int candidates;
};

class StartupCandidateLimitTest : public PrewarmTest, public ::testing::WithParamInterface<CandidateLimit> {};

TEST_P(StartupCandidateLimitTest, TakesAtMostTheCacheLimitAndNeverMoreThan60)
{
    // A hundred windows are more than any limit in the table, so the number captured is set by the
    // limit and not by the windows available.
    openMailWindows(1001, 100);
    set("switcher.thumbnailCacheToDisk", platform::Value(false));
    set("switcher.thumbnailCacheLimit", platform::Value(QString::fromLatin1(GetParam().cacheLimit)));
    s.prewarm().scheduleStartupThumbnailPrewarm();
    env.advance(60);
    size_t windows = 0;
    // The windows are added up over the batches, since a limit of 30 arrives as 8 + 8 + 8 + 6.
    for (const auto& b : batchesBy("prewarm")) windows += b.size();
    EXPECT_EQ(int(windows), GetParam().candidates);
    // The line uses %1 twice, and arg() fills in both places, so candidates and cached pictures
    // are expected to be equal.
    EXPECT_THAT(logged(QStringLiteral("启动预热")),
                ElementsAre(QStringLiteral("[AppWindowSwitcher] 启动预热完成：候选 %1 张，入缓存 %1 张").arg(GetParam().candidates)));
}

INSTANTIATE_TEST_SUITE_P(Prewarm, StartupCandidateLimitTest,
                         ::testing::Values(CandidateLimit{"30", 30}, CandidateLimit{"45", 45}, CandidateLimit{"60", 60}));

TEST_F(PrewarmTest, StartupCountsOnlyWindowsWhoseEntryIsValid)
{
    openMailWindows(101, 4);
    // Two of the four windows end without a valid entry. 103 gives no picture at all, and 104,
    // captured first because it is in front, loses its entry when the single write fault hits. The
    // line must therefore report 4 candidates but only 2 cached.
    failCaptures(103);
    // The first picture's PNG cannot be written: its entry never becomes valid.
    sim.faults().add({.service = QStringLiteral("graphics"), .call = QStringLiteral("writePNG"),
                      .answer = sim::FaultAnswer::of(platform::Value(false)), .once = true});
    s.prewarm().scheduleStartupThumbnailPrewarm();
    env.advance(60);
    EXPECT_THAT(logged(QStringLiteral("启动预热")),
                ElementsAre(QStringLiteral("[AppWindowSwitcher] 启动预热完成：候选 4 张，入缓存 2 张")));
    EXPECT_FALSE(Cache::hasValidThumbnail(*WindowCards::newWindowInfo(104, kMail)));
    EXPECT_TRUE(Cache::hasValidThumbnail(*WindowCards::newWindowInfo(102, kMail)));
}

TEST_F(PrewarmTest, APanelBetweenBatchesStopsTheStartupPrewarmForGood)
{
    openMailWindows(101, 5);
    captureCost(0.1);
    s.prewarm().scheduleStartupThumbnailPrewarm();
    // The prewarm starts at 3.0 s and its first capture takes until 3.1 s, so 3.05 s lies in the
    // middle of it. That capture is still completed and counted, which gives the 1 in the log
    // line, and the check before the next batch ends the run.
    env.advance(3.05);
    ASSERT_EQ(batchesBy("prewarm").size(), 1u);
    openPanel(); // while the first window is being captured
    env.advance(5);
    EXPECT_THAT(logged(QStringLiteral("启动预热")),
                ElementsAre(QStringLiteral("[AppWindowSwitcher] 启动预热避让：切换器已唤出，已预热 1 张，终止")));
    s.panelWindows().setSwitcherWindowForTesting(nullptr);
    // The panel is gone for a minute and four windows are still without a picture, yet nothing
    // more is captured: giving way ends the run and does not suspend it.
    env.advance(60);
    EXPECT_EQ(batchesBy("prewarm").size(), 1u);
    EXPECT_EQ(logged(QStringLiteral("启动预热")).size(), 1);
    EXPECT_TRUE(s.prewarm().thumbnailPrewarmTask().isFinished());
}

// --- Start-up panel-view prewarm ---

TEST_F(PrewarmTest, PanelViewPrewarmBuildsAtMost32CardsWithCachedPicturesOnlyInMemory)
{
    openMailWindows(101, 40);
    set("switcher.thumbnailCacheToDisk", platform::Value(false));
    // Of the windows 101 to 140, the 32 front ones are 140 down to 109. The pictures of 140 and
    // 139 are among them and that of 101 is not, so the line reports 32 cards and 2 pictures.
    for (uint32_t wid : {140u, 139u, 101u}) {
        const AXWindowInfo card = *WindowCards::newWindowInfo(wid, kMail);
        QImage picture(448, 330, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::darkGreen);
        Cache::store(picture, card);
    }
    // The thumbnail prewarm is off; the panel view is built all the same.
    set("switcher.startupThumbnailPrewarm", platform::Value(false));
    s.prewarm().scheduleStartupThumbnailPrewarm();
    s.prewarm().scheduleStartupUIPrewarm();
    env.advance(5);
    EXPECT_THAT(prewarmLines(), ElementsAre(QStringLiteral("[AppWindowSwitcher] 启动预热跳过：已关闭开机后台预热"),
                                            QStringLiteral("[AppWindowSwitcher] 启动UI预热完成 卡数=32 带图=2 硬盘模式=false")));
    // The panel view uses pictures that are already in memory and never asks for a capture of its
    // own here.
    EXPECT_THAT(batches, IsEmpty());
    // The view built off screen must not be left behind as the switcher's hosting view, which
    // would look like an open panel.
    EXPECT_FALSE(s.panelWindows().switcherHostingView());
}

TEST_F(PrewarmTest, PanelViewPrewarmReadsNoFileWithTheDiskCacheOn)
{
    openMailWindows(101, 3);
    s.prewarm().scheduleStartupThumbnailPrewarm();
    env.advance(3.9);
    // This makes sure that valid files exist. The 0 pictures reported below then mean that the
    // files were not read, not that there were none.
    ASSERT_TRUE(Cache::hasValidThumbnail(*WindowCards::newWindowInfo(101, kMail)));
    const int reads = sim.recorder().count(QStringLiteral("graphics"), QStringLiteral("readPNG"));
    s.prewarm().scheduleStartupUIPrewarm();
    // The panel-view prewarm was scheduled at 3.9 s and comes due four seconds later, at 7.9 s, so
    // advancing by 4.1 s takes the test just past it.
    env.advance(4.1);
    EXPECT_THAT(logged(QStringLiteral("启动UI预热")),
                ElementsAre(QStringLiteral("[AppWindowSwitcher] 启动UI预热完成 卡数=3 带图=0 硬盘模式=true")));
    EXPECT_EQ(sim.recorder().count(QStringLiteral("graphics"), QStringLiteral("readPNG")), reads);
}

TEST_F(PrewarmTest, PanelViewPrewarmIsSilentUnderAPanel)
{
    openMailWindows(101, 1);
    s.prewarm().scheduleStartupUIPrewarm();
    // The panel appears after the scheduling but before the four seconds are over, so the check
    // has to be made when the prewarm is due. It then writes neither a completion nor a skip line.
    openPanel();
    env.advance(5);
    EXPECT_THAT(prewarmLines(), IsEmpty());
}

TEST_F(PrewarmTest, PanelViewPrewarmSaysWhenThereIsNoWindow)
{
    openMailWindows(101, 1);
    sim.minimize(101);
    env.settle();
    s.prewarm().scheduleStartupUIPrewarm();
    env.advance(5);
    // A desktop without a window on screen is logged as a reason to skip, unlike a panel that is
    // in the way.
    EXPECT_THAT(prewarmLines(), ElementsAre(QStringLiteral("[AppWindowSwitcher] 启动UI预热跳过：无在屏真窗")));
}

// --- New-window prewarm ---

TEST_F(PrewarmTest, ANewWindowIsCapturedHalfASecondLaterOnceHoweverOftenItIsReported)
{
    openMailWindows(101, 1);
    created(101, kMail);
    // The second report arrives while the first is still in flight. It is dropped, so it neither
    // adds a capture nor moves the first one's time.
    created(101, kMail);
    env.settle();
    EXPECT_THAT(s.prewarm().newWindowPrewarmsInFlight(), ElementsAre(101));
    env.advance(0.499);
    EXPECT_THAT(batches, IsEmpty());
    env.advance(5);
    EXPECT_THAT(batchesBy("newWindow"), ElementsAre(ElementsAre(101)));
    EXPECT_THAT(batchTimesBy("newWindow"), ElementsAre(0.5));
    EXPECT_THAT(prewarmLines(), ElementsAre(QStringLiteral("[AppWindowSwitcher] 新窗预热入缓存 pid=501 wid=101 尝试=1")));
    EXPECT_TRUE(Cache::hasValidThumbnail(*WindowCards::newWindowInfo(101, kMail)));
    EXPECT_THAT(s.prewarm().newWindowPrewarmsInFlight(), IsEmpty());

    // Cached already: nothing to capture; the window can be reported again once its prewarm ended.
    created(101, kMail);
    // A valid entry ends the second prewarm without a capture. The window must still leave the
    // list of those in flight, or later reports of it would be ignored.
    env.advance(5);
    EXPECT_EQ(batchesBy("newWindow").size(), 1u);
    EXPECT_THAT(s.prewarm().newWindowPrewarmsInFlight(), IsEmpty());
}

TEST_F(PrewarmTest, ANewWindowWithoutContentIsRetriedOnceAfter400ms)
{
    for (bool toDisk : {true, false}) {
        SCOPED_TRACE(toDisk);
        set("switcher.thumbnailCacheToDisk", platform::Value(toDisk));
        // Each pass uses its own pair of windows, since a picture cached in the first pass would
        // spare the second its capture.
        const uint32_t retried = toDisk ? 101 : 111;
        const uint32_t lost = toDisk ? 102 : 112;
        openMailWindows(retried, 2);
        // The first window fails once and succeeds on its second attempt, which the log shows as
        // 尝试=2. The other fails each time and is given up after two attempts.
        failCaptures(retried, true);
        failCaptures(lost);
        batches.clear();
        const qsizetype before = prewarmLines().size();
        const double start = dispatch::uptime();
        created(retried, kMail);
        created(lost, kMail);
        env.advance(5);
        EXPECT_THAT(prewarmLines().mid(before),
                    ElementsAre(QStringLiteral("[AppWindowSwitcher] 新窗预热入缓存 pid=501 wid=%1 尝试=2").arg(retried),
                                QStringLiteral("[AppWindowSwitcher] 新窗预热放弃（仍无内容）pid=501 wid=%1").arg(lost)));
        std::vector<double> lostTimes;
        // The comparison with a one-element list also requires that each window is captured in a
        // batch of its own.
        for (const Batch& b : batches)
            if (b.wids == std::vector<int64_t>{lost}) lostTimes.push_back(b.time - start);
        ASSERT_EQ(lostTimes.size(), 2u);
        EXPECT_DOUBLE_EQ(lostTimes[0], 0.5);
        // The pause starts when the failed attempt has ended, so the distance between the two
        // captures is at least 0.4 s and need not be exactly that.
        EXPECT_GE(lostTimes[1] - lostTimes[0], 0.4);
        EXPECT_THAT(s.prewarm().newWindowPrewarmsInFlight(), IsEmpty());
        // The fault for the second window has no end of its own, so it is removed before the next
        // pass.
        sim.faults().clear();
    }
}

TEST_F(PrewarmTest, ANewWindowWhosePngCouldNotBeWrittenIsNotCached)
{
    openMailWindows(101, 1);
    sim.faults().add({.service = QStringLiteral("graphics"), .call = QStringLiteral("writePNG"),
                      .answer = sim::FaultAnswer::of(platform::Value(false)), .once = true});
    created(101, kMail);
    env.advance(5);
    // The capture itself worked, but a picture that could not be written counts as not cached. The
    // retry therefore captures the window again, and the write fault is used up by then.
    EXPECT_EQ(batchesBy("newWindow").size(), 2u);
    EXPECT_THAT(prewarmLines(), ElementsAre(QStringLiteral("[AppWindowSwitcher] 新窗预热入缓存 pid=501 wid=101 尝试=2")));
}

TEST_F(PrewarmTest, NewWindowsAreDroppedSilentlyByChecksPanelsAndMissingCards)
{
    openMailWindows(101, 1);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int32_t pid = kMail;
        uint32_t wid = 101;
    };
    // The first four rows switch something off or open a panel. The last two report a window that
    // gives no card: 101 belongs to Mail but is reported for Notes, and 999 is not listed. None of
    // them may log a line, in contrast to the start-up prewarm.
    const Case cases[] = {
        {"switched off", [] { set("switcher.startupThumbnailPrewarm", platform::Value(false)); }},
        {"cache off", [] { set("switcher.thumbnailCacheLimit", platform::Value(QStringLiteral("0"))); }},
        {"no permission", [this] { sim.setScreenRecording(false); }},
        {"a panel up", [this] { openPanel(); }},
        {"another process", [] {}, kNotes},
        {"not listed", [] {}, kMail, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        created(c.wid, c.pid);
        env.advance(5);
        EXPECT_THAT(batches, IsEmpty());
        EXPECT_THAT(prewarmLines(), IsEmpty());
        // A dropped window must not stay in flight. Most rows report 101 again, and a leftover
        // entry would stop the prewarm before it reached the check under test.
        EXPECT_THAT(s.prewarm().newWindowPrewarmsInFlight(), IsEmpty());
        EXPECT_EQ(sim.recorder().count(QStringLiteral("capture"), QStringLiteral("requestScreenCaptureAccess")), 0);
        undoOffCase();
    }
}

TEST_F(PrewarmTest, APanelOpenedBeforeTheRetryEndsTheNewWindowPrewarm)
{
    openMailWindows(101, 1);
    failCaptures(101, true);
    created(101, kMail);
    // The first attempt failed at 0.5 s and the retry comes 0.4 s later at the earliest, so a
    // panel opened at 0.6 s falls between the two. The prewarm then ends without a second capture
    // and without the line for giving up.
    env.advance(0.6);
    ASSERT_EQ(batchesBy("newWindow").size(), 1u);
    openPanel();
    env.advance(5);
    EXPECT_EQ(batchesBy("newWindow").size(), 1u);
    EXPECT_THAT(prewarmLines(), IsEmpty());
    EXPECT_THAT(s.prewarm().newWindowPrewarmsInFlight(), IsEmpty());
}

// --- Windows drawn on ---

TEST_F(PrewarmTest, AStoredWindowDrawnOnIsCapturedAgain50msLaterOnceHoweverOftenItWasDrawnOn)
{
    for (const bool toDisk : {true, false}) {
        SCOPED_TRACE(toDisk);
        set("switcher.thumbnailCacheToDisk", platform::Value(toDisk));
        // Each pass needs a fresh window whose picture is already stored, because a window without
        // a stored picture is not captured again after drawing.
        const AXWindowInfo card = storedMailWindow(toDisk ? 101 : 111);
        ASSERT_TRUE(Cache::hasValidThumbnail(card));
        const double start = dispatch::uptime();
        sim.drawOn(card.windowID).drawOn(card.windowID);
        env.settle();
        // The entry becomes invalid with the drawing itself, 50 ms before the new capture, so the
        // old picture is not taken for current in between.
        EXPECT_FALSE(Cache::hasValidThumbnail(card));
        env.advance(0.049);
        EXPECT_THAT(batchesBy("redrawn"), IsEmpty());
        env.advance(0.001);
        EXPECT_THAT(batchesBy("redrawn"), ElementsAre(ElementsAre(card.windowID)));
        EXPECT_THAT(redrawnTimesSince(start), ElementsAre(::testing::DoubleNear(0.05, 1e-9)));
        // The second drawing came within the same 50 ms and is covered by the one capture, so
        // nothing more may follow.
        env.advance(5);
        EXPECT_EQ(batchesBy("redrawn").size(), 1u);
        EXPECT_TRUE(Cache::hasValidThumbnail(card));
    }
}

// Drawn on again within a second of its last such capture, a window keeps drawing: its next capture
// waits a second after the last one, then two, then four; after a longer pause it starts over.
TEST_F(PrewarmTest, AWindowThatKeepsDrawingIsCapturedEverLessOftenUntilItPauses)
{
    const AXWindowInfo card = storedMailWindow(101);
    const double start = dispatch::uptime();
    // The drawings at 0.5, 1.2 and 3.5 s each come less than a second after the captures at 0.05,
    // 1.05 and 3.05 s, so the waits grow to 1, 2 and 4 s and give 1.05, 3.05 and 7.05 s. The
    // drawing at 9.0 s is 1.95 s after the last capture, so the short delay applies again and the
    // capture comes at 9.05 s.
    for (const double at : {0.0, 0.5, 1.2, 3.5, 9.0}) {
        // The step is worked out from the start and the current time, so the drawings keep their
        // planned times even if settling has moved the clock.
        env.advance(start + at - dispatch::uptime());
        sim.drawOn(card.windowID);
        env.settle();
    }
    env.advance(5);
    const std::vector<double> expected{0.05, 1.05, 3.05, 7.05, 9.05};
    const std::vector<double> seen = redrawnTimesSince(start);
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-9) << i;
    EXPECT_TRUE(Cache::hasValidThumbnail(card));
}

TEST_F(PrewarmTest, ADrawnOnWindowIsLeftAloneByChecksAndWindowsWithoutAStoredPictureOrGone)
{
    struct Case {
        const char* what;
        std::function<void()> before; // before the drawing
        std::function<void()> after;  // after it, before its capture is due
        bool stored = true;
    };
    // The row that closes its window reads this variable by reference, so it closes the window of
    // the current row and not the one the variable named when the table was built.
    uint32_t wid = 101;
    const Case cases[] = {
        {"switched off", [] { set("switcher.startupThumbnailPrewarm", platform::Value(false)); }, [] {}},
        {"cache off", [] { set("switcher.thumbnailCacheLimit", platform::Value(QStringLiteral("0"))); }, [] {}},
        {"no permission", [this] { sim.setScreenRecording(false); }, [] {}},
        {"closed by then", [] {}, [this, &wid] { sim.close(wid); }},
        {"nothing stored", [] {}, [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a window of its own, so a picture stored in an earlier row cannot make a
        // difference.
        ++wid;
        if (c.stored) {
            storedMailWindow(wid);
        } else {
            openMailWindows(wid, 1);
        }
        c.before();
        sim.drawOn(wid);
        env.settle();
        // The drawing has been noticed but the 50 ms are not over. A window closed here is gone
        // when its capture comes due, and the capture must be dropped.
        c.after();
        env.advance(5);
        EXPECT_THAT(batchesBy("redrawn"), IsEmpty());
        EXPECT_EQ(sim.recorder().count(QStringLiteral("capture"), QStringLiteral("requestScreenCaptureAccess")), 0);
        undoOffCase();
    }
}

// A panel up when the capture is due is waited for: looked at again every 250 ms, the window is
// captured at the first look after the panel went, unless its session stored a current picture.
TEST_F(PrewarmTest, ADrawnOnWindowUnderAPanelIsCapturedOnceThePanelWentUnlessItsSessionStoredIt)
{
    for (const bool sessionStored : {false, true}) {
        SCOPED_TRACE(sessionStored);
        const AXWindowInfo card = storedMailWindow(sessionStored ? 111 : 101);
        const double start = dispatch::uptime();
        openPanel();
        sim.drawOn(card.windowID);
        // By now the capture has come due once and been looked at again three times, with the
        // panel up each time, so it must still be waiting.
        env.advance(1.0);
        EXPECT_THAT(batchesBy("redrawn"), IsEmpty());
        if (sessionStored) {
            // A capture that stores it, as the session's upgrade does.
            (void)dispatch::Task<bool>::start(dispatch::main(), std::nullopt,
                                              [this, card] { return s.thumbnailCapture().captureWindowThumbnail(card); });
            env.advance(1.0);
            // The stored picture is newer than the drawing, so the entry is valid again while the
            // waiting capture still exists. When that capture next looks after the panel has gone,
            // it finds nothing left to do.
            ASSERT_TRUE(Cache::hasValidThumbnail(card));
        }
        s.panelWindows().setSwitcherWindowForTesting(nullptr);
        env.advance(5);
        if (sessionStored) {
            EXPECT_THAT(batchesBy("redrawn"), IsEmpty());
        } else {
            // Due at 0.05 s, looked at again at 0.30, 0.55, 0.80 and 1.05 s: the panel went at 1.0 s.
            EXPECT_THAT(redrawnTimesSince(start), ElementsAre(::testing::DoubleNear(1.05, 1e-9)));
        }
        EXPECT_TRUE(Cache::hasValidThumbnail(card));
        batches.clear();
    }
}

} // namespace
} // namespace velmor::test
