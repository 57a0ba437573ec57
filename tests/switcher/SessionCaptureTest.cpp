// A session's capture stages on the simulated desktop: the batch capture, the progressive and idle
// passes, the quality upgrade and off-page preload, page turns onto empty cards and the
// missing-thumbnail tasks. The panel is a bare SwitcherPanel of four columns and two rows.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/OpenSession.h"
#include "switcher/ThumbnailCapture.h"

#include "model/AXWindowInfo.h"
#include "platform/capture/ScreenCapture.h"
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Task.h"
#include "platform/events/KeyCodes.h"
#include "platform/screens/Windowing.h"
#include "platform/sim/EventsBackend.h"
#include "platform/workspace/Workspace.h"
#include "services/EntryTrace.h"
#include "support/CardInfo.h"
#include "support/KeyNames.h"
#include "support/TestPictures.h"
#include "support/SimEnvironment.h"
#include "support/ValueNumbers.h"
#include "switcher-views/LiveThumbnailFrameBox.h"
#include "switcher-views/SwitcherCardView.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher/PanelWindows.h"
#include "thumbnails/SwitcherCaptureLimiter.h"
#include "thumbnails/SwitcherCaptureTrace.h"
#include "thumbnails/SwitcherThumbnailCache.h"
#include "switcher/CloseBatch.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <initializer_list>

namespace velmor::test {
namespace {

using dispatch::Async;
using dispatch::Task;
using Images = std::vector<std::optional<QImage>>;
using Cache = SwitcherThumbnailCache;
using By = ThumbnailCapture::CaptureRequester;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class SessionCaptureTest : public SimTest {
protected:
    static constexpr int32_t kPid = 501;
    AppWindowSwitcher& s = AppWindowSwitcher::shared();

    struct Event {
        QString name;
        platform::ValueDict fields;
        double time = 0;
    };
    std::vector<Event> traced;
    QStringList entries;
    int entryToken = 0;

    void SetUp() override
    {
        ensureQtApplication();
        sim.addDisplay({.id = 1, .frame = {0, 0, 1920, 1080}}).addSpace();
        sim.launchApp({.pid = kPid, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
        SwitcherCaptureTrace::shared().setSink(
            [this](const QString& event, const platform::ValueDict& fields) { traced.push_back({event, fields, dispatch::uptime()}); });
        entryToken = addEntryTraceSink([this](const QString& name, const platform::ValueDict&) { entries << name; });
        // The live refresh that starts after the upgrade captures too; these tests count the stages'.
        set("switcher.thumbnailRefresh", platform::Value(QStringLiteral("none")));
        env.settle();
    }
    void TearDown() override
    {
        removeEntryTraceSink(entryToken);
        SwitcherCaptureTrace::shared().setSink(nullptr);
    }

    static void set(const char* k, platform::Value v) { defaults::set(QString::fromLatin1(k), std::move(v)); }

    static AXWindowInfo card(uint32_t wid) { return cardInfo(wid, kPid, QStringLiteral("W%1").arg(wid)); }

    // Windows 1…count (as wids 101…), a panel of 8-card pages and the selection at `index`, as a
    // session opening leaves them; the generation moves on.
    std::vector<AXWindowInfo> open(int count, int index = 0)
    {
        std::vector<AXWindowInfo> cards;
        for (int i = 0; i < count; ++i) {
            const uint32_t wid = uint32_t(101 + i);
            if (!sim.window(wid))
                sim.openWindow({.wid = wid, .pid = kPid, .title = QStringLiteral("W%1").arg(wid), .frame = {100, 100, 800, 600}});
            cards.push_back(card(wid));
        }
        env.settle();
        s.session().cardsForTesting() = cards;
        s.session().thumbnailsForTesting().assign(cards.size(), std::nullopt);
        s.session().select(index);
        s.session().setThumbHeight(165);
        s.panelWindows().setSwitcherWindowForTesting(std::make_shared<SwitcherPanel>(platform::ScreenRect{0, 0, 1068, 600}));
        s.session().setGenerationForTesting(s.session().generation() + 1);
        if (count >= 8) {
            EXPECT_EQ(s.panelWindows().pageLayout().cardsPerPage, 8);
        }
        return cards;
    }
    void close()
    {
        s.thumbnailCapture().cancelAllCaptureTasks();
        s.panelWindows().setSwitcherWindowForTesting(nullptr);
    }
    // Four cards whose pictures were stored in a session now closed, the windows `drawn` (in that
    // order) drawn on since; no idle captures.
    std::vector<AXWindowInfo> storedThenDrawnOn(std::initializer_list<uint32_t> drawn = {103, 102})
    {
        set("switcher.idleThumbnailCaptureLimit", platform::Value(QStringLiteral("0")));
        const std::vector<AXWindowInfo> cards = open(4);
        close();
        for (const AXWindowInfo& c : cards) cache(c);
        for (const uint32_t wid : drawn) sim.drawOn(wid);
        return cards;
    }

    // Runs every stage to its end: captures, pauses and disk writes take virtual time.
    void drain() { env.advance(2.0); }

    int captures() { return sim.recorder().count(QStringLiteral("windowserver"), QStringLiteral("hwCaptureWindowList")); }
    void captureCost(double seconds)
    {
        sim.faults().add({.service = QStringLiteral("windowserver"), .call = QStringLiteral("hwCaptureWindowList"),
                          .cost = seconds});
    }

    // The "batch" lines of one requester: their window numbers.
    std::vector<std::vector<int64_t>> batches(By by) const
    {
        std::vector<std::vector<int64_t>> out;
        for (const Event& e : traced)
            if (e.name == u"batch" && e.fields.at(QStringLiteral("by")).asString() == rawValue(by))
                out.push_back(numbers(e.fields.at(QStringLiteral("wids"))));
        return out;
    }
    std::vector<double> batchTimes(By by) const
    {
        std::vector<double> out;
        for (const Event& e : traced)
            if (e.name == u"batch" && e.fields.at(QStringLiteral("by")).asString() == rawValue(by)) out.push_back(e.time);
        return out;
    }
    std::vector<QString> applied(By by) const
    {
        std::vector<QString> out;
        for (const Event& e : traced)
            if (e.name == u"applied" && e.fields.at(QStringLiteral("by")).asString() == rawValue(by))
                out.push_back(e.fields.at(QStringLiteral("refresh")).asString().value_or(QString()));
        return out;
    }
    // The windows the capture paths captured, in order.
    std::vector<int64_t> capturedWids() const
    {
        std::vector<int64_t> out;
        for (const Event& e : traced)
            if (e.name == u"captured") out.push_back(e.fields.at(QStringLiteral("wid")).asInt64().value_or(-1));
        return out;
    }
    static std::vector<int64_t> wids(const std::vector<AXWindowInfo>& cards)
    {
        std::vector<int64_t> out;
        for (const AXWindowInfo& c : cards) out.push_back(c.windowID);
        return out;
    }
    std::vector<bool> shown() const
    {
        std::vector<bool> out;
        for (const std::optional<QImage>& image : s.session().thumbnails()) out.push_back(image.has_value());
        return out;
    }
    // The upgrade's "batch" lines and every "captured" line, in order, as "batch 102" / "captured 102".
    std::vector<QString> upgradeSteps() const
    {
        std::vector<QString> out;
        for (const Event& e : traced) {
            if (e.name == u"batch" && e.fields.at(QStringLiteral("by")).asString() == rawValue(By::upgrade))
                for (int64_t wid : numbers(e.fields.at(QStringLiteral("wids")))) out.push_back(QStringLiteral("batch %1").arg(wid));
            if (e.name == u"captured")
                out.push_back(QStringLiteral("captured %1").arg(e.fields.at(QStringLiteral("wid")).asInt64().value_or(-1)));
        }
        return out;
    }
    // A change to window 102 while its early read is under way or waiting, and what becomes of it:
    // whether the read shows on the card ahead of the upgrade, and whether the window stays open.
    struct EarlyReadCase {
        const char* what;
        std::function<void(uint32_t)> change;
        bool shown;
        bool open;
    };
    // What can happen to a drawn-on window between its read and the moment the read could go on its
    // card: nothing, drawn on again, resized, closed.
    std::vector<EarlyReadCase> earlyReadCases()
    {
        return {
            {"as read", [](uint32_t) {}, true, true},
            {"drawn on", [this](uint32_t wid) { sim.drawOn(wid); }, false, true},
            {"resized", [this](uint32_t wid) { resize(wid); }, false, true},
            {"closed", [this](uint32_t wid) { sim.close(wid); }, false, false},
        };
    }
    // The window's new size, on its card as the live refresh brings it there.
    void resize(uint32_t wid)
    {
        sim.moveWindow(wid, {100, 100, 900, 500});
        const AXWindowInfo now = cardInfo(wid, kPid, QStringLiteral("W%1").arg(wid), {100, 100, 900, 500});
        s.session().updateCard(*s.session().cardIndex(wid), [&now](AXWindowInfo& c) { c = now; });
    }
    // Four cards with stored pictures (no idle capture), window 102 drawn on since and its card
    // showing `shown`; a live capture holds 102, so the upgrade waits at its turn while its early
    // read goes on.
    std::optional<QUuid> drawnOnCardHeld(std::vector<AXWindowInfo>& cards, const QImage& shown)
    {
        set("switcher.idleThumbnailCaptureLimit", platform::Value(QStringLiteral("0")));
        cards = open(4);
        for (const AXWindowInfo& card : cards) cache(card);
        sim.drawOn(102);
        env.settle();
        s.session().thumbnailsForTesting()[1] = shown;
        return s.thumbnailCapture().tryAcquireLiveCaptureOwnership(102);
    }
    // What a capture at the chosen quality gives for the card now.
    std::optional<QImage> captureNow(const AXWindowInfo& c)
    {
        auto now = Task<Images>::start(dispatch::main(), std::nullopt, [this, c] {
            return s.thumbnailCapture().captureThumbnails({c}, false, false, std::nullopt, CaptureQuality::setting);
        });
        drain();
        return now.result() && !now.result()->empty() ? (*now.result())[0] : std::nullopt;
    }
    // A stored picture at the chosen quality.
    void cache(const AXWindowInfo& c)
    {
        QImage image(448, 330, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkCyan);
        image.setDevicePixelRatio(2.0);
        Cache::store(image, c);
    }
    Task<Images> batch(std::vector<AXWindowInfo> cards, bool store = false, bool useCache = true)
    {
        return Task<Images>::start(dispatch::main(), std::nullopt, [this, cards, store, useCache] {
            return s.thumbnailCapture().captureImages(cards, 1.0, CaptureQuality::low, store, useCache, By::progressive);
        });
    }
};

TEST_F(SessionCaptureTest, BatchCaptureUsesTheCacheTwiceAndCapturesTheRestUnderOwnership)
{
    const std::vector<AXWindowInfo> cards = open(3);
    cache(cards[0]);
    // 103 is being captured elsewhere; while the batch waits for it, that capture stores 102.
    const QUuid held = *s.thumbnailCapture().tryAcquireLiveCaptureOwnership(103);
    auto task = batch(cards);
    drain();
    EXPECT_FALSE(task.isFinished());
    EXPECT_EQ(captures(), 0);
    cache(cards[1]);
    s.thumbnailCapture().releaseThumbnailCaptureOwnership(103, held, ThumbnailCapture::CaptureOwnerKind::live);
    drain();
    ASSERT_TRUE(task.isFinished());
    const Images images = *task.result();
    ASSERT_EQ(images.size(), 3u);
    for (const std::optional<QImage>& image : images) EXPECT_TRUE(image.has_value());
    EXPECT_EQ(captures(), 1) << "102 came from the cache on the second look";
    EXPECT_TRUE(s.thumbnailCapture().staticOwners().empty());
    EXPECT_FALSE(Cache::hasValidThumbnail(cards[2])) << "stored only when asked";
}

TEST_F(SessionCaptureTest, BatchWithoutPermissionGivesNothingAndPromptsOnce)
{
    const std::vector<AXWindowInfo> cards = open(2);
    sim.setScreenRecording(false);
    auto first = batch(cards);
    auto second = batch(cards);
    drain();
    EXPECT_THAT(*first.result(), ElementsAre(std::nullopt, std::nullopt));
    EXPECT_THAT(*second.result(), ElementsAre(std::nullopt, std::nullopt));
    EXPECT_EQ(sim.recorder().count(QStringLiteral("capture"), QStringLiteral("requestScreenCaptureAccess")), 1);
    EXPECT_EQ(captures(), 0);
}

TEST_F(SessionCaptureTest, CancelledBatchDropsItsCapturesAndReleasesEveryClaim)
{
    const std::vector<AXWindowInfo> cards = open(2);
    captureCost(0.1);
    auto task = batch(cards, true);
    env.advance(0.05);
    ASSERT_EQ(s.thumbnailCapture().staticOwners().size(), 2u);
    task.cancel();
    drain();
    ASSERT_TRUE(task.isFinished());
    EXPECT_THAT(*task.result(), ElementsAre(std::nullopt, std::nullopt));
    EXPECT_TRUE(s.thumbnailCapture().staticOwners().empty());
    EXPECT_FALSE(Cache::hasValidThumbnail(cards[0]));
}

TEST_F(SessionCaptureTest, EveryRequesterAsksWithItsOwnScaleQualityAndStore)
{
    set("switcher.idleThumbnailCaptureLimit", platform::Value(QStringLiteral("4")));
    const std::vector<AXWindowInfo> cards = open(20);
    s.thumbnailCapture().startProgressiveCapture(cards, s.session().generation()); // progressive, idle, upgrade, preload
    drain();
    s.session().thumbnailsForTesting().assign(cards.size(), std::nullopt);
    s.session().select(8);
    s.thumbnailCapture().startTargetQualityPreload(8); // onDemand
    drain();
    // 101 off the selection's page, 109 on it: one per-window task and one batch.
    Cache::removeEntry(101);
    Cache::removeEntry(109);
    s.session().thumbnailsForTesting().assign(cards.size(), std::nullopt);
    std::set<uint32_t> known;
    for (const AXWindowInfo& c : cards) known.insert(c.windowID);
    known.erase(101);
    known.erase(109);
    s.thumbnailCapture().captureMissingThumbnails(known);
    drain();

    struct Case {
        By by;
        std::optional<double> pixelScale;
        const char* quality;
        bool store;
    };
    const Case cases[] = {
        {By::progressive, 1.0, "low", false},       {By::idle, 1.0, "low", false},
        {By::onDemand, 1.0, "low", false},          {By::upgrade, std::nullopt, "setting", true},
        {By::preload, std::nullopt, "setting", true}, {By::missingBatch, std::nullopt, "setting", true},
        {By::missingWindow, std::nullopt, "setting", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.by).toStdString());
        const auto line = std::find_if(traced.begin(), traced.end(), [&c](const Event& e) {
            return e.name == u"batch" && e.fields.at(QStringLiteral("by")).asString() == rawValue(c.by);
        });
        ASSERT_NE(line, traced.end());
        EXPECT_EQ(line->fields.at(QStringLiteral("pixelScale")).asDouble(), c.pixelScale);
        EXPECT_EQ(line->fields.at(QStringLiteral("quality")).asString(), QString::fromLatin1(c.quality));
        EXPECT_EQ(line->fields.at(QStringLiteral("store")).asBool(), c.store);
        EXPECT_EQ(line->fields.at(QStringLiteral("useCache")).asBool(), true);
    }
}

TEST_F(SessionCaptureTest, OffPageWindowsComeBeforeThenAfterThePageCutToTheIdleLimit)
{
    std::vector<AXWindowInfo> cards;
    for (uint32_t wid = 1; wid <= 20; ++wid) cards.push_back(card(wid));
    struct Case {
        const char* limit; // absent: the default 15
        int pageStart, pageEnd;
        std::vector<int64_t> expected;
    };
    const Case cases[] = {
        {"0", 8, 16, {}},
        {"4", 8, 16, {1, 2, 3, 4}},
        {"all", 8, 16, {1, 2, 3, 4, 5, 6, 7, 8, 17, 18, 19, 20}},
        {nullptr, 0, 2, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit ? c.limit : "default");
        if (c.limit) set("switcher.idleThumbnailCaptureLimit", platform::Value(QString::fromLatin1(c.limit)));
        else defaults::remove(QStringLiteral("switcher.idleThumbnailCaptureLimit"));
        EXPECT_EQ(wids(s.thumbnailCapture().offPageWindows(cards, c.pageStart, c.pageEnd)), c.expected);
    }
}

TEST_F(SessionCaptureTest, AppliedImagesFillByWindowTheFirstOfARepeatedWindowWinning)
{
    const std::vector<AXWindowInfo> cards = open(3);
    QImage red(4, 4, QImage::Format_ARGB32_Premultiplied), blue = red, old = red;
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    old.fill(Qt::green);
    s.session().thumbnailsForTesting()[2] = old;
    EXPECT_TRUE(s.thumbnailCapture().applyCapturedImages({cards[1], cards[1], cards[2]}, {red, blue, red}, false));
    EXPECT_EQ(s.session().thumbnails()[1]->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(s.session().thumbnails()[2]->pixelColor(0, 0), QColor(Qt::green)) << "no overwrite";
    EXPECT_FALSE(s.thumbnailCapture().applyCapturedImages({cards[2]}, {red}, false));
    EXPECT_TRUE(s.thumbnailCapture().applyCapturedImages({cards[2]}, {red}, true));
    EXPECT_FALSE(s.thumbnailCapture().applyCapturedImages({cards[0]}, {std::nullopt}, true));
}

TEST_F(SessionCaptureTest, FullyCachedPageCapturesNothingAndGoesStraightOnToPreloadAndLive)
{
    set("switcher.idleThumbnailCaptureLimit", platform::Value(QStringLiteral("0")));
    const std::vector<AXWindowInfo> cards = open(5);
    for (const AXWindowInfo& c : cards) cache(c);
    s.thumbnailCapture().setLiveThumbnailRefreshStartDeferred(true);
    s.thumbnailCapture().startProgressiveCapture(cards, s.session().generation());
    drain();
    EXPECT_EQ(captures(), 0);
    EXPECT_THAT(batches(By::progressive), ElementsAre(IsEmpty()));
    EXPECT_FALSE(s.thumbnailCapture().tasks().qualityUpgrade) << "nothing needed an upgrade";
    EXPECT_FALSE(s.thumbnailCapture().tasks().idle);
    EXPECT_FALSE(s.thumbnailCapture().tasks().targetQualityPreload);
    EXPECT_EQ(entries.count(QStringLiteral("startLiveThumbnailRefresh")), 1);
    EXPECT_FALSE(s.thumbnailCapture().isLiveThumbnailRefreshStartDeferred());
}

TEST_F(SessionCaptureTest, ColdSessionFillsThePageFastThenUpgradesItAndPreloadsTheOtherPages)
{
    set("switcher.idleThumbnailCaptureLimit", platform::Value(QStringLiteral("4")));
    set("switcher.thumbnailCacheToDisk", platform::Value(false));
    const std::vector<AXWindowInfo> cards = open(20, 9); // page 2
    s.thumbnailCapture().setLiveThumbnailRefreshStartDeferred(true);
    const int generation = s.session().generation();
    s.thumbnailCapture().startProgressiveCapture(cards, generation);
    EXPECT_THAT(wids(s.thumbnailCapture().pendingPreloadWindows()), ElementsAre(101, 102, 103, 104));
    drain();

    EXPECT_THAT(batches(By::progressive), ElementsAre(ElementsAre(109, 110, 111, 112, 113, 114, 115, 116)));
    EXPECT_THAT(batches(By::idle), ElementsAre(ElementsAre(101, 102, 103, 104)));
    EXPECT_THAT(batches(By::preload), ElementsAre(ElementsAre(101, 102, 103, 104)));
    for (int i = 8; i < 16; ++i) EXPECT_TRUE(Cache::hasValidThumbnail(cards[size_t(i)])) << i;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Cache::hasValidThumbnail(cards[size_t(i)])) << i;
    EXPECT_FALSE(Cache::hasValidThumbnail(cards[16])) << "beyond the idle limit";
    for (int i = 8; i < 16; ++i) EXPECT_TRUE(s.session().thumbnails()[size_t(i)]) << i;
    EXPECT_EQ(entries.count(QStringLiteral("startLiveThumbnailRefresh")), 1);
    EXPECT_FALSE(s.thumbnailCapture().isLiveThumbnailRefreshStartDeferred());
    // Captures: the page twice, the idle windows twice (fast, then the preload).
    EXPECT_EQ(captures(), 8 + 4 + 8 + 4);
}

TEST_F(SessionCaptureTest, IdleCaptureOfTwentyRunsBatchesOfEightEightFourSixteenMillisecondsApart)
{
    set("switcher.idleThumbnailCaptureLimit", platform::Value(QStringLiteral("all")));
    const std::vector<AXWindowInfo> cards = open(28);
    const std::vector<AXWindowInfo> offPage(cards.begin() + 8, cards.end());
    s.thumbnailCapture().startIdleCapture(offPage, s.session().generation());
    drain();
    const auto idle = batches(By::idle);
    ASSERT_EQ(idle.size(), 3u);
    EXPECT_EQ(idle[0].size(), 8u);
    EXPECT_EQ(idle[1].size(), 8u);
    EXPECT_EQ(idle[2].size(), 4u);
    const std::vector<double> at = batchTimes(By::idle);
    EXPECT_GE(at[1] - at[0], 0.016);
    EXPECT_GE(at[2] - at[1], 0.016);
    EXPECT_FALSE(s.thumbnailCapture().tasks().idle) << "cleared at its end";
}

TEST_F(SessionCaptureTest, ACloseDuringTheIdlePauseTouchesNothing)
{
    const std::vector<AXWindowInfo> cards = open(12);
    const std::vector<AXWindowInfo> offPage(cards.begin() + 8, cards.end());
    s.thumbnailCapture().startIdleCapture(offPage, s.session().generation());
    env.advance(0.005); // the batch is back; the pause runs
    ASSERT_EQ(captures(), 4);
    close();
    drain();
    EXPECT_THAT(shown(), ElementsAreArray(std::vector<bool>(12, false)));
    EXPECT_TRUE(applied(By::idle).empty());
}

TEST_F(SessionCaptureTest, ANewSessionCancelsTheOldTasksAndDropsTheirLateResults)
{
    captureCost(0.2);
    const std::vector<AXWindowInfo> first = open(3);
    s.thumbnailCapture().startProgressiveCapture(first, s.session().generation());
    env.advance(0.05);
    const dispatch::TaskHandle old = s.thumbnailCapture().tasks().progressive;
    const std::vector<AXWindowInfo> second = open(3);
    s.thumbnailCapture().startProgressiveCapture(second, s.session().generation());
    EXPECT_TRUE(old.isCancelled());
    drain();
    EXPECT_EQ(applied(By::progressive).size(), 1u) << "only the new session's pass applied its pictures";
}

TEST_F(SessionCaptureTest, UpgradeTakesBlankCardsFirstNeverOverwritesALiveFrameAndAClosedPanelStartsNothing)
{
    set("switcher.thumbnailCacheToDisk", platform::Value(false));
    const std::vector<AXWindowInfo> cards = open(3);
    s.session().thumbnailsForTesting()[0] = filledPicture(8, 8); // a fast picture
    s.liveThumbnails().frames()->box(103)->setImage(filledPicture(8, 8));
    s.thumbnailCapture().setLiveThumbnailRefreshStartDeferred(true);
    s.thumbnailCapture().setPendingPreloadWindowsForTesting({cards[0]});
    s.thumbnailCapture().startQualityUpgrade(cards, s.session().generation());
    drain();
    EXPECT_THAT(capturedWids(), ::testing::IsSupersetOf({102, 103, 101}));
    EXPECT_EQ(capturedWids().front(), 102) << "the blank cards go first";
    EXPECT_NE(s.session().thumbnails()[0]->width(), 8) << "upgraded";
    EXPECT_FALSE(s.session().thumbnails()[2]) << "the live frame stays on the card";
    EXPECT_TRUE(Cache::hasValidThumbnail(cards[2])) << "but the capture is stored";
    EXPECT_THAT(applied(By::upgrade), ElementsAre(QStringLiteral("reload")));
    EXPECT_EQ(entries.count(QStringLiteral("startLiveThumbnailRefresh")), 1);
    s.thumbnailCapture().cancelAllCaptureTasks();

    // Closed mid-upgrade: neither the preload nor the live refresh starts.
    entries.clear();
    const std::vector<AXWindowInfo> again = open(4);
    captureCost(0.1);
    s.thumbnailCapture().setLiveThumbnailRefreshStartDeferred(true);
    s.thumbnailCapture().setPendingPreloadWindowsForTesting({again[3]});
    s.thumbnailCapture().startQualityUpgrade({again[3]}, s.session().generation());
    env.advance(0.05);
    s.panelWindows().setSwitcherWindowForTesting(nullptr);
    drain();
    EXPECT_FALSE(s.thumbnailCapture().tasks().targetQualityPreload);
    EXPECT_EQ(entries.count(QStringLiteral("startLiveThumbnailRefresh")), 0);
    EXPECT_TRUE(s.thumbnailCapture().staticOwners().empty());
}

TEST_F(SessionCaptureTest, UpgradeTakesEntriesThatReachedTheCacheMeanwhileWithoutCapturing)
{
    const std::vector<AXWindowInfo> cards = open(3);
    s.thumbnailCapture().startQualityUpgrade(cards, s.session().generation());
    for (const AXWindowInfo& c : cards) cache(c); // before the task's first turn
    drain();
    EXPECT_EQ(captures(), 0);
    EXPECT_THAT(shown(), ElementsAre(true, true, true));
    EXPECT_THAT(applied(By::upgrade), ElementsAre(QStringLiteral("reload"))) << "one reload at the finish";
}

// The cards that open with a stored picture their window drew on since are read side by side as the
// capture stages start; the upgrade still takes them one at a time in its order, reads each window
// once and shows and stores what a capture at its turn would have.
TEST_F(SessionCaptureTest, DrawnOnCardsAreReadTogetherAheadOfTheUpgradeAndUpgradedOnceEachInOrder)
{
    set("switcher.idleThumbnailCaptureLimit", platform::Value(QStringLiteral("0")));
    const std::vector<AXWindowInfo> cards = open(4);
    for (const AXWindowInfo& c : cards) cache(c);
    sim.drawOn(103).drawOn(102);
    env.settle();
    captureCost(0.03);
    s.thumbnailCapture().setLiveThumbnailRefreshStartDeferred(true);
    s.thumbnailCapture().startProgressiveCapture(cards, s.session().generation());
    drain();

    EXPECT_EQ(captures(), 2);
    EXPECT_GE(SwitcherCaptureLimiter::shared().snapshot().mostHeld, 2) << "the two reads were under way together";
    EXPECT_THAT(upgradeSteps(), ElementsAre(QStringLiteral("batch 102"), QStringLiteral("captured 102"),
                                            QStringLiteral("batch 103"), QStringLiteral("captured 103")));
    EXPECT_THAT(applied(By::upgrade), ElementsAre(QStringLiteral("reload")));
    EXPECT_EQ(entries.count(QStringLiteral("startLiveThumbnailRefresh")), 1);
    for (const AXWindowInfo& c : cards) EXPECT_TRUE(Cache::hasValidThumbnail(c)) << c.windowID;
    for (size_t i : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(cards[i].windowID);
        const std::optional<QImage> now = captureNow(cards[i]);
        ASSERT_TRUE(now && s.session().thumbnails()[i]);
        EXPECT_EQ(*s.session().thumbnails()[i], *now);
    }
}

// The session's opening asks for the drawn-on cards' reads as its panel is mapped: not before the
// map, which the display takes first, and not at the capture stages' first turn, after the panel's
// first paint. The stages ask for none again, and the upgrade takes each read in its order.
TEST_F(SessionCaptureTest, TheOpeningAsksForTheDrawnOnCardsReadsAsItsPanelIsMapped)
{
    const std::vector<AXWindowInfo> cards = storedThenDrawnOn();
    env.settle();
    std::optional<std::vector<uint32_t>> askedAtTheMap;
    const int listener = sim.recorder().addListener([&](const sim::CallRecord& call) {
        if (call.call == u"orderFront" && s.switcherWindow() && !askedAtTheMap)
            askedAtTheMap = s.thumbnailCapture().earlyReadWindows();
    });
    sim.events().setModifiers(events::kCommandFlag); // held: the session stays open
    s.openSwitcherSession(workspace::runningApplication(kPid), cards, kTab, events::kCommandFlag);
    sim.recorder().removeListener(listener);

    ASSERT_TRUE(askedAtTheMap) << "the panel was mapped";
    EXPECT_THAT(*askedAtTheMap, IsEmpty()) << "nothing is read ahead of the panel's map";
    EXPECT_THAT(s.thumbnailCapture().earlyReadWindows(), ElementsAre(102u, 103u))
        << "asked for before the opening's turn ends";
    drain();
    EXPECT_EQ(captures(), 2) << "each drawn-on window read once";
    EXPECT_THAT(upgradeSteps(), ElementsAre(QStringLiteral("batch 102"), QStringLiteral("captured 102"),
                                            QStringLiteral("batch 103"), QStringLiteral("captured 103")));
    for (size_t i : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(cards[i].windowID);
        const std::optional<QImage> now = captureNow(cards[i]);
        ASSERT_TRUE(now && s.session().thumbnails()[i]);
        EXPECT_EQ(*s.session().thumbnails()[i], *now);
    }
    s.closeSwitcher();
}

// A single card that opens on a stored picture its window drew on since (the window the hot key's
// own grab makes redraw) is read as the session opens and is on its card in the panel's view by the
// map, ahead of the first paint: the panel opens on the window's current picture, the others on
// theirs. The upgrade takes that read at its turn, stores it and gives the card that very picture,
// which leaves nothing to repaint; a window drawn on again after the read is captured once more at
// the upgrade's turn, its read dropped with a log line.
TEST_F(SessionCaptureTest, ASingleDrawnOnCardOpensOnItsCurrentPictureAndIsReadOnce)
{
    for (const bool drawnAgain : {false, true}) {
        SCOPED_TRACE(drawnAgain ? "drawn on again after the read" : "left alone after the read");
        const std::vector<AXWindowInfo> cards = storedThenDrawnOn({102});
        env.settle();
        traced.clear();
        const int before = captures();
        // What the panel's view shows as its map is sent, after the work that waits for its first paint.
        std::map<uint32_t, std::optional<QImage>> atTheMap;
        std::function<void()> seeAtTheMap = [&] {
            if (!s.switcherWindow() || !s.switcherWindow()->window().isVisible())
                return screens::windowing().afterNextMap(seeAtTheMap); // a window shown ahead of the panel
            for (const AXWindowInfo& c : cards)
                if (const SwitcherCardView* view = s.panelWindows().switcherHostingView()->cardView(c.windowID))
                    atTheMap[c.windowID] = view->content().image;
        };
        screens::windowing().afterNextMap(seeAtTheMap);
        sim.events().setModifiers(events::kCommandFlag); // held: the session stays open
        s.openSwitcherSession(workspace::runningApplication(kPid), cards, kTab, events::kCommandFlag);
        const Images openedWith = s.session().thumbnails();
        const std::optional<QImage> opened = openedWith[1];
        ASSERT_TRUE(opened && openedWith[0]);
        // Not the picture stored before the drawing, which the card of a window left alone shows.
        EXPECT_NE(*opened, *openedWith[0]);
        EXPECT_EQ(captures(), before + 1) << "read as the session opens";
        if (drawnAgain) {
            sim.drawOn(102);
            env.settle();
        }
        drain();

        EXPECT_EQ(captures(), before + (drawnAgain ? 2 : 1));
        EXPECT_EQ(env.hasLog(QStringLiteral("early picture dropped wid=102")), drawnAgain);
        EXPECT_THAT(upgradeSteps(), ElementsAre(QStringLiteral("batch 102"), QStringLiteral("captured 102")));
        EXPECT_TRUE(Cache::hasValidThumbnail(cards[1]));
        ASSERT_EQ(atTheMap.size(), cards.size());
        for (size_t i = 0; i < cards.size(); ++i) {
            SCOPED_TRACE(cards[i].windowID);
            ASSERT_TRUE(atTheMap[cards[i].windowID] && openedWith[i]);
            // For 102 the read: in the view before the first paint.
            EXPECT_EQ(atTheMap[cards[i].windowID]->cacheKey(), openedWith[i]->cacheKey());
        }
        const std::optional<QImage> shown = s.session().thumbnails()[1];
        ASSERT_TRUE(shown);
        if (!drawnAgain) {
            EXPECT_EQ(shown->cacheKey(), opened->cacheKey()) << "the upgrade gives it the picture it shows";
        }
        const std::optional<QImage> now = captureNow(cards[1]);
        ASSERT_TRUE(now);
        EXPECT_EQ(*shown, *now) << "the window as it is";
        if (!drawnAgain) {
            EXPECT_EQ(*opened, *now) << "the window's current picture from the first paint on";
        }
        s.closeSwitcher();
        env.settle();
    }
}

// Windows drawn on while no panel is up are captured again between sessions: the next opening finds
// their stored pictures current, shows them at once and reads nothing ahead; no stage captures them.
TEST_F(SessionCaptureTest, WindowsDrawnOnBetweenSessionsOpenTheNextOnTheirCurrentPictures)
{
    const std::vector<AXWindowInfo> cards = storedThenDrawnOn();
    env.advance(0.1);
    EXPECT_EQ(captures(), 2);
    for (const AXWindowInfo& c : cards) EXPECT_TRUE(Cache::hasValidThumbnail(c)) << c.windowID;

    traced.clear();
    sim.events().setModifiers(events::kCommandFlag); // held: the session stays open
    s.openSwitcherSession(workspace::runningApplication(kPid), cards, kTab, events::kCommandFlag);
    EXPECT_THAT(s.thumbnailCapture().earlyReadWindows(), IsEmpty());
    const Images opened = s.session().thumbnails();
    drain();
    EXPECT_EQ(captures(), 2);
    EXPECT_THAT(upgradeSteps(), IsEmpty());
    ASSERT_TRUE(opened[0]);
    for (size_t i : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(cards[i].windowID);
        ASSERT_TRUE(opened[i] && s.session().thumbnails()[i]);
        // Not the picture stored before the drawing, which the card of the window left alone shows.
        EXPECT_NE(*opened[i], *opened[0]);
        EXPECT_EQ(*opened[i], *s.session().thumbnails()[i]) << "the card keeps the picture it opened with";
    }
    s.closeSwitcher();
}

// A window changed between its early read and the upgrade's turn for it, or the cards' canvas did:
// the read is dropped with a log line and the upgrade captures the window as it is then, or keeps
// the card as it was when nothing comes back.
TEST_F(SessionCaptureTest, AnEarlyReadOfAWindowChangedBeforeItsTurnIsDroppedWithALogLine)
{
    struct Case {
        const char* what;
        uint32_t wid;
        std::function<void(uint32_t)> change;
        bool upgraded;
    };
    const Case cases[] = {
        {"drawn on", 102, [&](uint32_t wid) { sim.drawOn(wid); }, true},
        {"on a taller canvas", 104, [&](uint32_t) { s.session().setThumbHeight(200); }, true},
        {"closed", 103, [&](uint32_t wid) { sim.close(wid); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<AXWindowInfo> cards = open(4);
        for (const AXWindowInfo& card : cards) cache(card);
        const size_t index = *s.session().cardIndex(c.wid);
        // Stored as the window showed then, and drawn on since.
        sim.drawOn(c.wid);
        env.settle();
        QImage stored(448, 330, QImage::Format_ARGB32_Premultiplied);
        stored.fill(Qt::darkCyan);
        stored.setDevicePixelRatio(2.0);
        Cache::markContentGeneration(stored, capture::windowContentGeneration(c.wid));
        Cache::store(stored, cards[index]);
        sim.drawOn(c.wid);
        env.settle();
        const QImage shown = filledPicture(8, 8);
        s.session().thumbnailsForTesting()[index] = shown;
        // A live capture holds the window: the upgrade waits at its turn while the early read ends.
        const std::optional<QUuid> held = s.thumbnailCapture().tryAcquireLiveCaptureOwnership(c.wid);
        ASSERT_TRUE(held);
        s.thumbnailCapture().startProgressiveCapture(cards, s.session().generation());
        env.advance(0.5);
        const int before = captures();
        c.change(c.wid);
        env.settle();
        s.thumbnailCapture().releaseThumbnailCaptureOwnership(c.wid, *held, ThumbnailCapture::CaptureOwnerKind::live);
        drain();

        EXPECT_TRUE(env.hasLog(QStringLiteral("early picture dropped wid=%1").arg(c.wid)));
        EXPECT_EQ(captures(), before + 1) << "captured again at the upgrade's turn";
        EXPECT_EQ(Cache::hasValidThumbnail(cards[index]), c.upgraded);
        ASSERT_TRUE(s.session().thumbnails()[index]);
        if (c.upgraded) {
            const std::optional<QImage> now = captureNow(cards[index]);
            ASSERT_TRUE(now);
            EXPECT_EQ(*s.session().thumbnails()[index], *now) << "the window as it is after the change";
        } else {
            EXPECT_EQ(*s.session().thumbnails()[index], shown);
        }
        close();
    }
}

// The early reads done as the opening ends go onto their cards for the panel's next paint, ahead of
// the upgrade's turn, but only while the window still shows what was read: a window drawn on,
// resized or closed since keeps its card as it was. The upgrade still reports, stores and shows each in turn.
TEST_F(SessionCaptureTest, ADoneEarlyReadIsOnItsCardAheadOfTheUpgradeOnlyWhileItsWindowShowsIt)
{
    for (const EarlyReadCase& c : earlyReadCases()) {
        SCOPED_TRACE(c.what);
        std::vector<AXWindowInfo> cards;
        const QImage shown = filledPicture(8, 8);
        const std::optional<QUuid> held = drawnOnCardHeld(cards, shown);
        ASSERT_TRUE(held);
        const int generation = s.session().generation();
        s.thumbnailCapture().startProgressiveCapture(cards, generation);
        env.advance(0.5);
        ASSERT_THAT(s.thumbnailCapture().earlyReadWindows(), ElementsAre(102u)) << "the upgrade waits at its turn";
        ASSERT_EQ(s.session().thumbnails()[1], shown);
        const std::optional<QImage> read = captureNow(cards[1]);
        traced.clear();
        c.change(102);
        env.settle();

        s.thumbnailCapture().showEarlyReadsDone(generation);
        ASSERT_TRUE(s.session().thumbnails()[1]);
        if (c.shown) {
            ASSERT_TRUE(read);
            EXPECT_EQ(*s.session().thumbnails()[1], *read) << "the read, as the upgrade will show it";
        } else {
            EXPECT_EQ(*s.session().thumbnails()[1], shown) << "kept until the upgrade's turn";
        }
        if (c.open) {
            EXPECT_FALSE(Cache::hasValidThumbnail(cards[1])) << "only the upgrade stores";
        }

        s.thumbnailCapture().releaseThumbnailCaptureOwnership(102, *held, ThumbnailCapture::CaptureOwnerKind::live);
        drain();
        if (c.open) {
            EXPECT_TRUE(Cache::hasValidThumbnail(cards[1])) << "stored at the upgrade's turn";
        }
        if (c.shown) {
            EXPECT_THAT(upgradeSteps(), ElementsAre(QStringLiteral("batch 102"), QStringLiteral("captured 102")));
            EXPECT_THAT(applied(By::upgrade), ElementsAre(QStringLiteral("reload")));
            EXPECT_EQ(*s.session().thumbnails()[1], *read);
        }
        close();
        traced.clear();
    }
}

// A read still under way as the opening ends goes onto its card as soon as it is done, while the
// upgrade still waits for its turn: a window drawn on, resized or closed before its read was done,
// or a session that moved on, keeps the card as it was. Only the upgrade stores, in its order, and it
// gives the card the very picture shown, which leaves it nothing to repaint.
TEST_F(SessionCaptureTest, AnEarlyReadDoneAfterTheOpeningEndedIsOnItsCardAtOnce)
{
    std::vector<EarlyReadCase> cases = earlyReadCases();
    cases.push_back({"a later session",
                     [&](uint32_t) { s.session().setGenerationForTesting(s.session().generation() + 1); }, false, true});
    for (const EarlyReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<AXWindowInfo> cards;
        const QImage shown = filledPicture(8, 8);
        const std::optional<QUuid> held = drawnOnCardHeld(cards, shown);
        ASSERT_TRUE(held);
        const std::optional<QImage> read = captureNow(cards[1]);
        ASSERT_TRUE(read);
        captureCost(0.05);
        const int generation = s.session().generation();
        s.thumbnailCapture().startProgressiveCapture(cards, generation);
        env.advance(0.01);
        ASSERT_THAT(s.thumbnailCapture().earlyReadWindows(), ElementsAre(102u));
        s.thumbnailCapture().showEarlyReadsDone(generation);
        ASSERT_EQ(s.session().thumbnails()[1], shown) << "not read yet";
        c.change(102);
        env.advance(0.1);

        ASSERT_THAT(s.thumbnailCapture().earlyReadWindows(), ElementsAre(102u)) << "the upgrade waits at its turn";
        ASSERT_TRUE(s.session().thumbnails()[1]);
        if (c.shown) EXPECT_EQ(*s.session().thumbnails()[1], *read) << "the read, as the upgrade will show it";
        else EXPECT_EQ(*s.session().thumbnails()[1], shown) << "kept until the upgrade's turn";
        const qint64 pictureShown = s.session().thumbnails()[1]->cacheKey();
        if (c.open) {
            EXPECT_FALSE(Cache::hasValidThumbnail(cards[1])) << "only the upgrade stores";
        }

        s.thumbnailCapture().releaseThumbnailCaptureOwnership(102, *held, ThumbnailCapture::CaptureOwnerKind::live);
        traced.clear();
        drain();
        if (c.shown) {
            EXPECT_THAT(upgradeSteps(), ElementsAre(QStringLiteral("batch 102"), QStringLiteral("captured 102")));
            EXPECT_TRUE(Cache::hasValidThumbnail(cards[1])) << "stored at the upgrade's turn";
            EXPECT_EQ(s.session().thumbnails()[1]->cacheKey(), pictureShown)
                << "the upgrade gives the card the picture it shows: nothing to repaint";
        }
        sim.faults().clear();
        close();
        traced.clear();
    }
}

TEST_F(SessionCaptureTest, OffPreloadWithTheDiskCacheLeavesTheCardsAndWithoutItReloadsOnlyForTheSelectionsPage)
{
    const std::vector<AXWindowInfo> cards = open(24);
    // Disk on: the cards stay as they are.
    s.thumbnailCapture().setPendingPreloadWindowsForTesting({cards.begin() + 8, cards.begin() + 20});
    s.thumbnailCapture().startOffPagePreload(s.session().generation());
    drain();
    EXPECT_THAT(batches(By::preload), ElementsAre(::testing::SizeIs(8), ::testing::SizeIs(4)));
    EXPECT_TRUE(applied(By::preload).empty());
    EXPECT_THAT(shown(), ElementsAreArray(std::vector<bool>(24, false)));

    // Disk off: applied with overwrite; a batch holding a card of the selection's page reloads.
    set("switcher.thumbnailCacheToDisk", platform::Value(false));
    traced.clear();
    s.thumbnailCapture().setPendingPreloadWindowsForTesting({cards[20], cards[3]});
    s.thumbnailCapture().startOffPagePreload(s.session().generation());
    drain();
    EXPECT_THAT(applied(By::preload), ElementsAre(QStringLiteral("reload")));
    traced.clear();
    s.thumbnailCapture().setPendingPreloadWindowsForTesting({cards[21]});
    s.thumbnailCapture().startOffPagePreload(s.session().generation());
    drain();
    EXPECT_THAT(applied(By::preload), ElementsAre(QStringLiteral("none")));

    // An empty pending list leaves a running preload alone.
    captureCost(0.1);
    s.thumbnailCapture().setPendingPreloadWindowsForTesting({cards[22]});
    s.thumbnailCapture().startOffPagePreload(s.session().generation());
    const dispatch::TaskHandle running = s.thumbnailCapture().tasks().targetQualityPreload;
    s.thumbnailCapture().startOffPagePreload(s.session().generation());
    EXPECT_FALSE(running.isCancelled());
}

TEST_F(SessionCaptureTest, PageTurnOntoEmptyCardsRestartsTheStagesAroundTheNewPageOnlyForTheLastTurn)
{
    set("switcher.idleThumbnailCaptureLimit", platform::Value(QStringLiteral("0")));
    const std::vector<AXWindowInfo> cards = open(24);
    captureCost(0.05);
    s.session().select(8);
    s.thumbnailCapture().startTargetQualityPreload(8);
    env.advance(0.01);
    EXPECT_TRUE(s.thumbnailCapture().isLiveThumbnailRefreshStartDeferred());
    s.session().select(16);
    s.thumbnailCapture().startTargetQualityPreload(16);
    drain();
    EXPECT_THAT(batches(By::onDemand), ElementsAre(::testing::SizeIs(8), ::testing::SizeIs(8)));
    EXPECT_THAT(applied(By::onDemand), ElementsAre(QStringLiteral("reload")));
    const std::vector<bool> cardsShown = shown();
    for (int i = 0; i < 24; ++i) EXPECT_EQ(cardsShown[size_t(i)], i >= 16) << i;
    EXPECT_EQ(entries.count(QStringLiteral("stopLiveThumbnails")), 2);
    EXPECT_EQ(entries.count(QStringLiteral("startLiveThumbnailRefresh")), 1);

    // A selection moved to another page meanwhile: the preload starts again for it.
    traced.clear();
    s.session().thumbnailsForTesting().assign(24, std::nullopt);
    s.thumbnailCapture().startTargetQualityPreload(0);
    s.session().select(9);
    drain();
    EXPECT_THAT(batches(By::onDemand), ElementsAre(ElementsAre(101, 102, 103, 104, 105, 106, 107, 108),
                                                   ElementsAre(109, 110, 111, 112, 113, 114, 115, 116)));

    // A card of the preloaded page replaced by a new window list meanwhile: the preload starts again.
    traced.clear();
    s.session().thumbnailsForTesting().assign(24, std::nullopt);
    s.thumbnailCapture().startTargetQualityPreload(9);
    s.session().cardsForTesting()[10] = s.session().cardsForTesting()[23];
    drain();
    EXPECT_THAT(batches(By::onDemand), ElementsAre(ElementsAre(109, 110, 111, 112, 113, 114, 115, 116),
                                                   ElementsAre(109, 110, 124, 112, 113, 114, 115, 116)));
    EXPECT_THAT(applied(By::onDemand), ElementsAre(QStringLiteral("reload")));
    s.session().cardsForTesting() = cards;

    // Close work in flight when it finishes: nothing is applied and nothing restarts.
    traced.clear();
    s.session().thumbnailsForTesting().assign(24, std::nullopt);
    s.thumbnailCapture().startTargetQualityPreload(9);
    s.closeBatch().stateForTesting().closeQueue.push_back(101);
    drain();
    EXPECT_THAT(batches(By::onDemand), ::testing::SizeIs(1));
    EXPECT_TRUE(applied(By::onDemand).empty());
    s.closeBatch().stateForTesting().closeQueue.clear();
}

TEST_F(SessionCaptureTest, PicturesAppliedDuringCloseWorkOnlyOweTheCloseBatchARefresh)
{
    const std::vector<AXWindowInfo> cards = open(3);
    s.closeBatch().stateForTesting().closeQueue.push_back(103);
    s.thumbnailCapture().startProgressiveCapture(cards, s.session().generation());
    drain();
    EXPECT_THAT(applied(By::progressive), ElementsAre(QStringLiteral("deferred")));
    EXPECT_TRUE(s.closeBatch().stateForTesting().thumbnailViewRefreshDeferredForCloseBatch);
    s.closeBatch().stateForTesting().closeQueue.clear();
    s.closeBatch().stateForTesting().thumbnailViewRefreshDeferredForCloseBatch = false;
}

TEST_F(SessionCaptureTest, MissingThumbnailsSplitByPageWithTheDiskCacheAndBatchOnlyIntoEmptyCards)
{
    const std::vector<AXWindowInfo> cards = open(12);
    QImage kept(4, 4, QImage::Format_ARGB32_Premultiplied);
    kept.fill(Qt::green);
    s.session().thumbnailsForTesting()[1] = kept;
    s.thumbnailCapture().captureMissingThumbnails({103, 104, 105, 106, 107, 108, 109, 110});
    EXPECT_EQ(s.thumbnailCapture().tasks().missing.size(), 2u);
    drain();
    EXPECT_TRUE(s.thumbnailCapture().tasks().missing.empty()) << "every task removes its key";
    EXPECT_THAT(batches(By::missingBatch), ElementsAre(ElementsAre(101, 102)));
    EXPECT_THAT(batches(By::missingWindow), ElementsAre(ElementsAre(111), ElementsAre(112)));
    EXPECT_TRUE(s.session().thumbnails()[0]);
    EXPECT_EQ(s.session().thumbnails()[1]->pixelColor(0, 0), QColor(Qt::green)) << "a card with a picture keeps it";
    EXPECT_FALSE(s.session().thumbnails()[10]) << "the per-window task fills the cache only";
    EXPECT_TRUE(Cache::hasValidThumbnail(cards[10]));

    // Disk off: one batch for all.
    set("switcher.thumbnailCacheToDisk", platform::Value(false));
    traced.clear();
    s.session().thumbnailsForTesting().assign(12, std::nullopt);
    s.thumbnailCapture().captureMissingThumbnails({101, 102, 103, 104, 105, 106, 107, 108, 109, 110});
    EXPECT_EQ(s.thumbnailCapture().tasks().missing.size(), 1u);
    drain();
    EXPECT_THAT(batches(By::missingBatch), ElementsAre(ElementsAre(111, 112)));
    EXPECT_TRUE(s.session().thumbnails()[11]);
}

TEST_F(SessionCaptureTest, WindowThumbnailIsTrueOnlyWhileAValidEntryRemains)
{
    const std::vector<AXWindowInfo> cards = open(3);
    auto run = [this](const AXWindowInfo& c) {
        auto task = Task<bool>::start(dispatch::main(), std::nullopt, [this, c] { return s.thumbnailCapture().captureWindowThumbnail(c); });
        drain();
        return task.result().value_or(false);
    };
    EXPECT_TRUE(run(cards[0]));
    EXPECT_EQ(captures(), 1);
    EXPECT_TRUE(run(cards[0])) << "a valid entry costs no capture";
    EXPECT_EQ(captures(), 1);

    sim.updateCaptureLook(102, [](sim::CaptureLook& l) { l.renderTransparent = true; });
    EXPECT_FALSE(run(cards[1])) << "a blank picture is refused";

    // An entry that appears while the window is held elsewhere: no capture.
    const QUuid held = *s.thumbnailCapture().tryAcquireLiveCaptureOwnership(103);
    auto waiting = Task<bool>::start(dispatch::main(), std::nullopt, [this, c = cards[2]] { return s.thumbnailCapture().captureWindowThumbnail(c); });
    drain();
    cache(cards[2]);
    const int before = captures();
    s.thumbnailCapture().releaseThumbnailCaptureOwnership(103, held, ThumbnailCapture::CaptureOwnerKind::live);
    drain();
    EXPECT_TRUE(*waiting.result());
    EXPECT_EQ(captures(), before);

    sim.faults().add({.service = QStringLiteral("graphics"), .call = QStringLiteral("writePNG"),
                      .answer = sim::FaultAnswer::of(platform::Value(false))});
    Cache::removeEntry(101);
    EXPECT_FALSE(run(cards[0])) << "a PNG that could not be written";
    sim.faults().clear();

    set("switcher.thumbnailCacheLimit", platform::Value(QStringLiteral("0")));
    Cache::removeEntry(101);
    EXPECT_FALSE(run(cards[0])) << "a limit of 0 keeps nothing";
    EXPECT_TRUE(s.thumbnailCapture().staticOwners().empty());
}

TEST_F(SessionCaptureTest, AFastPictureKeptAtTheEndOfASessionIsNotValidAtTheChosenQuality)
{
    const std::vector<AXWindowInfo> cards = open(2);
    auto fast = batch(cards);
    drain();
    ASSERT_TRUE((*fast.result())[0]);
    // The session's close keeps every card's picture, as it was captured.
    Cache::store(*(*fast.result())[0], cards[0]);
    EXPECT_FALSE(Cache::hasValidThumbnail(cards[0]));

    auto chosen = Task<Images>::start(dispatch::main(), std::nullopt, [this, cards] {
        return s.thumbnailCapture().captureThumbnails(cards, true, false, std::nullopt, CaptureQuality::setting);
    });
    drain();
    Cache::store(*(*chosen.result())[1], cards[1]);
    EXPECT_TRUE(Cache::hasValidThumbnail(cards[1]));
}

} // namespace
} // namespace velmor::test
