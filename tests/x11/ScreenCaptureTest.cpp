// Screen capture over openbox: the shareable content is every window of the table, a screenshot
// is the window's picture fitted to the asked size, and a stream hands out the window's picture at
// the asked rate, idle while nothing changed and blank once the window manager unmapped it. The
// stream's queue runs in virtual time; the pictures come from the real server.

#include "X11Session.h"

#include "platform/capture/ScreenCapture.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/x11/WindowTable.h"

#include <algorithm>
#include <mutex>

namespace velmor::x11::testing {

namespace {

using namespace capture;

constexpr QRgb kRed = 0xFFC83232;
constexpr QRgb kBlue = 0xFF3250C8;

class ScreenCaptureOverEwmh : public X11Session {
protected:
    void installUnderneath() override { time.emplace(); }
    void TearDown() override
    {
        X11Session::TearDown();
        time.reset();
    }
    std::optional<dispatch::VirtualTimeEnvironment> time;
};

// Collects a stream's samples.
class Samples final : public StreamOutput {
public:
    void didOutputSampleBuffer(const StreamSample& sample, StreamOutputType) override
    {
        std::lock_guard lock(mutex);
        received.push_back(sample);
    }
    void didStopWithError(const CaptureError&) override {}
    std::vector<StreamSample> taken()
    {
        std::lock_guard lock(mutex);
        return std::exchange(received, {});
    }

private:
    std::mutex mutex;
    std::vector<StreamSample> received;
};

std::vector<int> statuses(const std::vector<StreamSample>& samples)
{
    std::vector<int> out;
    for (const StreamSample& s : samples) out.push_back(s.frameStatus.value_or(-1));
    return out;
}

} // namespace

TEST_F(ScreenCaptureOverEwmh, TheShareableContentListsEveryWindowOfTheTableTheMinimizedOneToo)
{
    const auto w = windowsOf(startFixture(2, QStringLiteral("Shareable")), 2);
    ASSERT_EQ(w.size(), 2u);
    minimize(w[1]);
    ASSERT_TRUE(waitUntil(QStringLiteral("the second is minimized"),
                          [&] {
                              auto b = current(w[1].number);
                              return b && b->hidden && !b->viewable;
                          },
                          [&] { return describe(currentWindowsOf(w[0].pid)); }));
    std::optional<ShareableContentResult> result;
    getShareableContent(false, false, [&](ShareableContentResult r) { result = std::move(r); });
    EXPECT_FALSE(result) << "never inline";
    time->runUntilIdle();
    ASSERT_TRUE(result && result->content);
    std::vector<uint32_t> listed, table;
    for (const ShareableWindow& s : result->content->windows) listed.push_back(s.windowID);
    for (const ClientWindow& c : desktop->windows().frontToBack()) table.push_back(c.number);
    EXPECT_EQ(listed, table);
    const auto minimized = std::find_if(result->content->windows.begin(), result->content->windows.end(),
                                        [&](const ShareableWindow& s) { return s.windowID == w[1].number; });
    ASSERT_NE(minimized, result->content->windows.end());
    EXPECT_FALSE(minimized->isOnScreen);
    EXPECT_EQ(minimized->frame, current(w[1].number)->frame);
}

TEST_F(ScreenCaptureOverEwmh, AScreenshotFitsTheAskedSizeAndAStreamGivesFramesAtItsRateIdleWhileUnchangedBlankWhenUnmapped)
{
    auto w = windowsOf(startFixture(1, QStringLiteral("Streamed")), 1);
    ASSERT_EQ(w.size(), 1u);
    const ShareableWindow window{w[0].number, w[0].pid, w[0].title, w[0].frame, true};

    std::optional<ScreenshotResult> shot;
    ScreenshotConfiguration small;
    small.width = 160;
    small.height = 100;
    captureSampleBuffer(window, small, [&](ScreenshotResult r) { shot = std::move(r); });
    time->runUntilIdle();
    ASSERT_TRUE(shot && shot->sample && shot->sample->imageBuffer) << (shot && shot->error ? shot->error->description.toStdString() : "");
    const QImage& image = *shot->sample->imageBuffer;
    EXPECT_TRUE(image.width() <= 160 && image.height() <= 100 && (image.width() == 160 || image.height() == 100))
        << image.width() << "x" << image.height();
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000, kRed);

    StreamConfiguration every100ms;
    every100ms.width = 320;
    every100ms.height = 200;
    every100ms.minimumFrameInterval = 0.1;
    auto samples = std::make_shared<Samples>();
    auto stream = makeStream(window, every100ms, samples);
    ASSERT_FALSE(stream->addStreamOutput(samples, StreamOutputType::screen,
                                         dispatch::queue(QStringLiteral("com.velmor.window-switcher.selected-video"))));
    std::optional<std::optional<CaptureError>> started;
    stream->startCapture([&](std::optional<CaptureError> e) { started = e; });
    time->fastForwardBy(1.05);
    ASSERT_TRUE(started);
    EXPECT_FALSE(*started);
    auto first = samples->taken();
    ASSERT_EQ(first.size(), 10u) << "ten frames in a second at 10 per second";
    EXPECT_EQ(first.front().frameStatus, int(FrameStatus::complete));
    ASSERT_TRUE(first.front().imageBuffer);
    EXPECT_LE(first.front().imageBuffer->width(), 320);
    EXPECT_EQ(statuses({first.begin() + 1, first.end()}), std::vector<int>(9, int(FrameStatus::idle)));

    minimize(w[0]);
    ASSERT_TRUE(waitUntil(QStringLiteral("the window is unmapped"),
                          [&] {
                              auto now = current(w[0].number);
                              return now && !now->viewable;
                          },
                          [&] { return describe(currentWindowsOf(w[0].pid)); }));
    (void)samples->taken();
    time->fastForwardBy(0.3);
    EXPECT_EQ(statuses(samples->taken()), std::vector<int>(3, int(FrameStatus::blank)));

    bool stopped = false;
    stream->stopCapture([&](std::optional<CaptureError> e) { stopped = !e; });
    time->fastForwardBy(0.5);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(samples->taken().empty()) << "no frame after the stop";
}

// A window that shows the same as at its last screenshot is answered with that picture, its content
// generation unchanged; once another client draws on it, the generation moves and the next
// screenshot has the drawing.
TEST_F(ScreenCaptureOverEwmh, AnUnchangedWindowsScreenshotIsTheLastOneAndADrawingShowsInTheNext)
{
    auto w = windowsOf(startFixture(1, QStringLiteral("Drawn on")), 1);
    ASSERT_EQ(w.size(), 1u);
    const ShareableWindow window{w[0].number, w[0].pid, w[0].title, w[0].frame, true};
    auto screenshot = [&]() -> QImage {
        ScreenshotConfiguration small;
        small.width = 160;
        small.height = 100;
        std::optional<ScreenshotResult> shot;
        captureSampleBuffer(window, small, [&](ScreenshotResult r) { shot = std::move(r); });
        time->runUntilIdle();
        return shot && shot->sample && shot->sample->imageBuffer ? *shot->sample->imageBuffer : QImage();
    };
    auto centre = [](const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000; };
    // Another client paints the whole window, as an app redrawing itself would.
    auto paint = [&](QRgb colour) {
        xcb_connection_t* c = user->raw();
        const xcb_gcontext_t gc = xcb_generate_id(c);
        const uint32_t pixel = colour & 0xFFFFFF;
        xcb_create_gc(c, gc, w[0].xid, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t all{0, 0, uint16_t(w[0].clientRect.width), uint16_t(w[0].clientRect.height)};
        xcb_poly_fill_rectangle(c, w[0].xid, gc, 1, &all);
        xcb_free_gc(c, gc);
        user->flush();
    };
    for (const QRgb drawn : {kBlue, kRed}) {
        SCOPED_TRACE(QString::number(drawn, 16).toStdString());
        QImage latest;
        std::optional<uint64_t> generation;
        // The fixture may still be drawing itself after it first shows; then two screenshots agree.
        ASSERT_TRUE(waitUntil(QStringLiteral("the same picture twice"),
                              [&] {
                                  const QImage first = screenshot();
                                  generation = windowContentGeneration(w[0].number);
                                  latest = screenshot();
                                  return !first.isNull() && generation && first.cacheKey() == latest.cacheKey() &&
                                         windowContentGeneration(w[0].number) == generation;
                              },
                              [] { return QStringLiteral("a new picture each time"); }));
        EXPECT_NE(centre(latest), drawn);
        paint(drawn);
        EXPECT_TRUE(waitUntil(QStringLiteral("the picture shows the drawing"),
                              [&] {
                                  latest = screenshot();
                                  return !latest.isNull() && centre(latest) == drawn;
                              },
                              [&] { return QStringLiteral("centre %1").arg(centre(latest), 8, 16); }));
        EXPECT_NE(windowContentGeneration(w[0].number), generation);
    }
}

} // namespace velmor::x11::testing
