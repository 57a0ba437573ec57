// The two capture paths on the simulated desktop: listing, retries, the frame check and fallbacks,
// the child cap, the window server's options, failures and cancellation.

#include "ThumbnailCacheTestWorld.h"

#include "platform/dispatch/Task.h"
#include "platform/windowserver/Constants.h"
#include "thumbnails/SwitcherCaptureLimiter.h"
#include "thumbnails/SwitcherCaptureTrace.h"
#include "thumbnails/ThumbnailCapturePaths.h"

namespace velmor::test {
namespace {

using dispatch::Async;
using dispatch::Task;
using Images = ThumbnailCapturePaths::Images;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Integer truncation matters here: a height of 605 gives 302, the value the frame check below
// expects.
PixelSize halfSize(double width, double height) { return {int(width / 2), int(height / 2)}; }

// Drives both capture paths over one simulated display and one app. Simulated time moves through
// env, so a test starts a task, settles or advances, and only then reads its result.
class CapturePathsTest : public SimTest {
protected:
    static constexpr int32_t kPid = 501;
    // Filled by the sink set in SetUp, which only appends; a test that runs several captures
    // clears it before each one to count the entries of that capture alone.
    std::vector<std::pair<QString, platform::ValueDict>> traced;

    void SetUp() override
    {
        sim.addDisplay();
        sim.launchApp({.pid = kPid, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
        SwitcherCaptureTrace::shared().setSink(
            [this](const QString& event, const platform::ValueDict& fields) { traced.emplace_back(event, fields); });
        env.settle();
    }

    // Opens a window and returns the card that matches it. Both get the same frame, so the card's
    // bounds and the listed frame agree until a test changes the window's capture look afterwards.
    AXWindowInfo open(uint32_t wid, platform::ServerRect frame = {100, 100, 800, 600})
    {
        sim.openWindow({.wid = wid, .pid = kPid, .title = QStringLiteral("W%1").arg(wid), .frame = frame});
        env.settle();
        return ThumbnailCacheTest::card(wid, kPid, QStringLiteral("W%1").arg(wid),
                                        {frame.x, frame.y, frame.width, frame.height});
    }

    // The lambda owns a copy of the cards, since the task runs after this helper has returned.
    // With retry false a window absent from the listing is given up at once.
    Task<Images> viaSCK(std::vector<AXWindowInfo> cards, bool retry = true)
    {
        return Task<Images>::start(dispatch::main(), std::nullopt, [cards, retry] {
            return ThumbnailCapturePaths::captureThumbnailsViaSCK(cards, retry, false, CaptureQuality::setting,
                                                                  halfSize);
        });
    }
    Task<Images> viaServer(std::vector<AXWindowInfo> cards, bool lightweight, CaptureQuality quality)
    {
        return Task<Images>::start(dispatch::main(), std::nullopt, [cards, lightweight, quality] {
            return ThumbnailCapturePaths::captureThumbnailsViaPrivateAPI(cards, lightweight, quality, halfSize);
        });
    }
    // Picks the recorder's service from the call's name: hwCaptureWindowList belongs to the window
    // server and any other name is counted under capture. Another window server call would need
    // its own case here, or its count would be looked up under the wrong service.
    int count(const char* call)
    {
        const QString service = QString::fromLatin1(call) == QStringLiteral("hwCaptureWindowList")
                                    ? QStringLiteral("windowserver")
                                    : QStringLiteral("capture");
        return sim.recorder().count(service, QString::fromLatin1(call));
    }
    // Makes the call take simulated time. No window is named, so the cost applies whichever window
    // is captured.
    void cost(const char* service, const char* call, double seconds)
    {
        sim.faults().add({.service = QString::fromLatin1(service), .call = QString::fromLatin1(call), .cost = seconds});
    }
    // Keeps a missing picture as nullopt, so comparing it with a QSize fails the expectation
    // instead of dereferencing nothing.
    static std::optional<QSize> sizeOf(const std::optional<QImage>& image)
    {
        return image ? std::optional<QSize>(image->size()) : std::nullopt;
    }
};

TEST_F(CapturePathsTest, EmptyListReturnsAtOnceWithoutAQuery)
{
    auto sck = viaSCK({});
    auto server = viaServer({}, false, CaptureQuality::high);
    env.settle();
    EXPECT_THAT(*sck.result(), IsEmpty());
    EXPECT_THAT(*server.result(), IsEmpty());
    EXPECT_EQ(count("getShareableContent"), 0);
}

TEST_F(CapturePathsTest, ScreenCaptureGivesTrimmedPicturesInCardOrder)
{
    const AXWindowInfo a = open(21);
    const AXWindowInfo b = open(22, {0, 0, 400, 300});
    sim.updateCaptureLook(21, [](sim::CaptureLook& l) { l.renderMargin = 20; });
    // The cards go in the reverse of their opening order, so the result must follow the list that
    // was passed. Window 22 comes first: 400 by 300 halves to 200 by 150.
    auto task = viaSCK({b, a});
    env.settle();
    ASSERT_TRUE(task.isFinished());
    const Images images = *task.result();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(sizeOf(images[0]), QSize(200, 150));
    // 20 pixels of margin at the display's scale, scaled with the picture and trimmed away.
    ASSERT_TRUE(images[1]);
    // Half of window 21's width of 800 is 400; what remains after the margin is cut must be
    // narrower than that.
    EXPECT_LT(images[1]->width(), 400);
    EXPECT_FALSE(Cache::isBlankImage(*images[1]));
    EXPECT_EQ(count("captureImage"), 2);
    EXPECT_EQ(count("hwCaptureWindowList"), 0);
}

TEST_F(CapturePathsTest, MissingWindowsAreLookedForAgainThreeTimesAtMost)
{
    const AXWindowInfo late = open(31);
    const AXWindowInfo never = open(32);
    // Window 31 is absent from the first listing only, while window 32 is absent from every one
    // and so uses up all the retries.
    sim.updateCaptureLook(31, [](sim::CaptureLook& l) { l.shareableMissing = 1; });
    sim.updateCaptureLook(32, [](sim::CaptureLook& l) { l.shareableAlways = true; });
    auto task = viaSCK({late, never});
    // The first listing and three retries make four queries, with waits that add up to 0.9
    // seconds. Just before that moment three have been made; the last millisecond brings the
    // fourth and ends the task.
    env.advance(0.899);
    EXPECT_FALSE(task.isFinished());
    EXPECT_EQ(count("getShareableContent"), 3);
    env.advance(0.001);
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(count("getShareableContent"), 4);
    EXPECT_TRUE((*task.result())[0].has_value()) << "listed on the second look";
    EXPECT_FALSE((*task.result())[1].has_value());

    // Without retries the missing window keeps none at once.
    sim.updateCaptureLook(31, [](sim::CaptureLook& l) { l.shareableAlways = true; });
    env.advance(5.0);
    // Settling alone must finish this run, which shows that no retry wait is pending.
    auto quick = viaSCK({late}, false);
    env.settle();
    ASSERT_TRUE(quick.isFinished());
    EXPECT_FALSE((*quick.result())[0].has_value());
}

// Compares the card's bounds with the frame the listing reports, 600 high in both cases. A height
// of 605 is off by 5 and goes to the window server; 603 is off by 3 and stays with the screenshot
// path.
TEST_F(CapturePathsTest, FrameOffTheBoundsByMoreThanFourPointsGoesThroughTheWindowServer)
{
    struct Case {
        double boundsHeight;
        const char* path;
        QSize requested; // half the size the path measured
    };
    // The expected sizes tell which frame was measured. The server path halves the card's 605 to
    // 302. The screenshot path halves the listed 600 to 300, where the card's own 603 would have
    // given 301.
    for (const Case& c : {Case{605, "server", QSize(400, 302)}, Case{603, "sck", QSize(400, 300)}}) {
        SCOPED_TRACE(c.boundsHeight);
        sim.recorder().clear();
        traced.clear();
        env.advance(5.0);
        AXWindowInfo card = open(c.boundsHeight == 605 ? 41 : 42, {100, 100, 800, c.boundsHeight});
        // Set after the card was made, so only the listing reports 600 and the card keeps its own
        // height.
        sim.updateCaptureLook(card.windowID, [](sim::CaptureLook& l) { l.shareableFrame = platform::ServerRect{100, 100, 800, 600}; });
        auto task = viaSCK({card});
        env.settle();
        ASSERT_TRUE(task.isFinished());
        ASSERT_EQ(traced.size(), 1u);
        EXPECT_EQ(traced[0].second.at(QStringLiteral("path")).asString(), QString::fromLatin1(c.path));
        // False even on the server path: the mismatch chose the window server from the start, and
        // no screenshot failed first.
        EXPECT_EQ(traced[0].second.at(QStringLiteral("fallback")).asBool(), false);
        if (QString::fromLatin1(c.path) == QStringLiteral("sck")) {
            const auto shots = sim.recorder().calls(QStringLiteral("capture"), QStringLiteral("captureImage"));
            ASSERT_EQ(shots.size(), 1u);
            EXPECT_EQ(shots[0].args.at(QStringLiteral("width")).asInt64(), c.requested.width());
            EXPECT_EQ(shots[0].args.at(QStringLiteral("height")).asInt64(), c.requested.height());
        } else {
            EXPECT_EQ(count("captureImage"), 0);
            // The window server's picture is scaled to cover the size measured from the bounds.
            ASSERT_TRUE((*task.result())[0]);
            // Leaves one pixel for rounding, so 301 is enough where 302 was asked for.
            EXPECT_GE((*task.result())[0]->height(), c.requested.height() - 1);
        }
    }
}

TEST_F(CapturePathsTest, TransparentScreenshotFallsBackToTheWindowServer)
{
    const AXWindowInfo card = open(51);
    // The look applies to the window itself, so both paths draw it transparent. The screenshot is
    // judged blank, the window server is tried once, and its picture is rejected as well.
    sim.updateCaptureLook(51, [](sim::CaptureLook& l) { l.renderTransparent = true; });
    auto task = viaSCK({card});
    env.settle();
    EXPECT_EQ(count("captureImage"), 1);
    EXPECT_EQ(count("hwCaptureWindowList"), 1);
    // The window server's picture is blank too: none.
    EXPECT_FALSE((*task.result())[0].has_value());
    // One entry covers the whole attempt and names the last path used; the fallback flag sets it
    // apart from a card sent straight to the window server.
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].second.at(QStringLiteral("path")).asString(), QStringLiteral("server"));
    EXPECT_EQ(traced[0].second.at(QStringLiteral("fallback")).asBool(), true);
}

TEST_F(CapturePathsTest, ScreenshotFailuresAreLoggedAndGiveNone)
{
    struct Case {
        const char* name;
        std::function<void(uint32_t)> arrange;
        QString log;
    };
    const Case cases[] = {
        {"error",
         [this](uint32_t wid) {
             // Tied to the window's number, so the fault left in place cannot reach the later
             // cases, which open windows of their own.
             sim.faults().add({.service = QStringLiteral("capture"), .call = QStringLiteral("captureImage"),
                               .wid = wid, .answer = sim::FaultAnswer::ofStatus(-3805)});
         },
         QStringLiteral("[AppWindowSwitcher] captureSampleBuffer 失败 wid=%1 error=")},
        {"no buffer",
         [this](uint32_t wid) { sim.updateCaptureLook(wid, [](sim::CaptureLook& l) { l.renderNoBuffer = true; }); },
         QStringLiteral("[AppWindowSwitcher] captureSampleBuffer 无 imageBuffer wid=%1")},
        {"conversion",
         [this](uint32_t wid) {
             // The call itself succeeds but answers with text in place of a picture, so the
             // failure comes in the conversion step.
             sim.faults().add({.service = QStringLiteral("capture"), .call = QStringLiteral("captureImage"),
                               .wid = wid, .answer = sim::FaultAnswer::of(platform::Value(QStringLiteral("unconvertible")))});
         },
         QStringLiteral("[AppWindowSwitcher] pixelBuffer 转 CGImage 失败 wid=%1")},
    };
    uint32_t wid = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh window, 61 to 63, and the same number fills the placeholder in
        // its expected log line.
        const AXWindowInfo card = open(++wid);
        c.arrange(wid);
        env.advance(5.0);
        sim.recorder().clear();
        auto task = viaSCK({card});
        env.settle();
        ASSERT_TRUE(task.isFinished());
        EXPECT_FALSE((*task.result())[0].has_value());
        EXPECT_TRUE(env.hasLog(c.log.arg(wid)));
        // Only a blank picture leads to the window server; a screenshot that fails outright ends
        // with none.
        EXPECT_EQ(count("hwCaptureWindowList"), 0) << "no fallback";
    }
}

TEST_F(CapturePathsTest, ElevenCardsStartTheirLastThreeChildrenOnlyAfterAFinish)
{
    std::vector<AXWindowInfo> cards;
    for (uint32_t wid = 71; wid <= 81; ++wid)
        cards.push_back(open(wid));
    // At 0.1 seconds a shot, eight cards finish at 0.1 and the remaining three at 0.2, which are
    // the moments checked below.
    cost("capture", "captureImage", 0.1);
    auto task = viaSCK(cards);
    env.advance(0.05);
    // Eight captures run; the other children do not exist yet, so none waits for a slot.
    EXPECT_EQ(SwitcherCaptureLimiter::shared().snapshot().available, 0);
    EXPECT_THAT(SwitcherCaptureLimiter::shared().snapshot().waiters, IsEmpty());
    // The recorder counts a call once its cost has passed, so the count is still zero while all
    // eight slots are taken.
    EXPECT_EQ(count("captureImage"), 0);
    env.advance(0.05);
    EXPECT_EQ(count("captureImage"), 8);
    env.advance(0.1);
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(count("captureImage"), 11);
    const Images images = *task.result();
    for (const auto& image : images)
        EXPECT_TRUE(image.has_value());
    // The peak stays at the cap for the whole run, and every slot is back at the end.
    EXPECT_EQ(SwitcherCaptureLimiter::shared().snapshot().mostHeld, 8);
    EXPECT_EQ(SwitcherCaptureLimiter::shared().snapshot().available, 8);
}

TEST_F(CapturePathsTest, WindowServerOptionsFollowQualityAndLightweight)
{
    const AXWindowInfo card = open(91);
    struct Case {
        const char* name;
        CaptureQuality quality;
        std::optional<QString> setting;
        bool lightweight;
        uint32_t options;
    };
    const uint32_t plain = windowserver::kCaptureOptionsDefault;
    const uint32_t high = windowserver::kCaptureOptionsHighQuality;
    // The high-quality options need both a quality that resolves to high and a capture that is not
    // lightweight. The setting column matters only for CaptureQuality::setting, which falls back
    // to medium when the key is absent.
    const Case cases[] = {
        {"high", CaptureQuality::high, std::nullopt, false, high},
        {"high lightweight", CaptureQuality::high, std::nullopt, true, plain},
        {"medium", CaptureQuality::medium, std::nullopt, false, plain},
        {"setting absent", CaptureQuality::setting, std::nullopt, false, plain},
        {"setting 高", CaptureQuality::setting, QStringLiteral("高"), false, high},
        {"setting 低", CaptureQuality::setting, QStringLiteral("低"), false, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is removed where a case has no setting, so a value stored by an earlier case
        // cannot carry over.
        if (c.setting) defaults::set(QStringLiteral("screenshotQuality"), platform::Value(*c.setting));
        else defaults::remove(QStringLiteral("screenshotQuality"));
        sim.recorder().clear();
        auto task = viaServer({card}, c.lightweight, c.quality);
        env.settle();
        ASSERT_TRUE(task.isFinished());
        EXPECT_TRUE((*task.result())[0].has_value());
        const auto calls = sim.recorder().calls(QStringLiteral("windowserver"), QStringLiteral("hwCaptureWindowList"));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args.at(QStringLiteral("options")).asInt64(), c.options);
    }
    defaults::remove(QStringLiteral("screenshotQuality"));
    EXPECT_EQ(resolvedCaptureQuality(CaptureQuality::setting), CaptureQuality::medium);
}

TEST_F(CapturePathsTest, BlankOrMissingWindowServerPictureGivesNone)
{
    const AXWindowInfo blank = open(95);
    sim.updateCaptureLook(95, [](sim::CaptureLook& l) { l.renderTransparent = true; });
    // A copy of a valid card under a number no window was opened with, so the window server has
    // nothing to draw for it.
    AXWindowInfo gone = blank;
    gone.windowID = 96;
    auto task = viaServer({blank, gone}, false, CaptureQuality::medium);
    env.settle();
    ASSERT_TRUE(task.isFinished());
    // Failed cards keep their places as empty entries, so callers can still match results to cards
    // by index.
    EXPECT_THAT(*task.result(), ElementsAre(std::nullopt, std::nullopt));
}

TEST_F(CapturePathsTest, CancelledCaptureReturnsACompleteListAndHoldsNoSlot)
{
    std::vector<AXWindowInfo> cards;
    for (uint32_t wid = 101; wid <= 110; ++wid)
        cards.push_back(open(wid));
    cost("windowserver", "hwCaptureWindowList", 0.1);
    auto task = viaServer(cards, false, CaptureQuality::medium);
    // Halfway through the first captures, which take 0.1 seconds each, so the cancel arrives while
    // slots are held and some of the ten cards have not started.
    env.advance(0.05);
    task.cancel();
    env.advance(1.0);
    ASSERT_TRUE(task.isFinished());
    // Cancelling does not shorten the list: it still has one entry per card.
    EXPECT_EQ(task.result()->size(), cards.size());
    EXPECT_EQ(SwitcherCaptureLimiter::shared().snapshot().available, SwitcherCaptureLimiter::kSlots);
    // At least one card must have been skipped without asking the window server.
    EXPECT_LT(count("hwCaptureWindowList"), 10);
}

} // namespace
} // namespace velmor::test
