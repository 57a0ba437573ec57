// Screen capture over openbox: the shareable content is every window of the table, a screenshot
// is the window's picture fitted to the asked size, and a stream hands out the window's picture at
// the asked rate, idle while nothing changed and blank once the window manager unmapped it. The
// stream's queue runs in virtual time; the pictures come from the real server.

#include "X11Session.h"

#include "platform/capture/ScreenCapture.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/x11/WindowTable.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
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

// A window's content generation holds while nothing draws on it, also when a window above it goes
// away or moves off it (its pixels stay in its own pixmap, though the server reports the part
// uncovered as damage); a drawing by its app moves it, and the change handler is told of the window
// once, however many reports the drawing made. A screenshot is marked with the generation it was read at.
TEST_F(ScreenCaptureOverEwmh, AWindowsContentGenerationMovesWhenItIsDrawnOnNotWhenItIsUncovered)
{
    auto w = windowsOf(startFixture(2, QStringLiteral("Drawn on")), 2);
    ASSERT_EQ(w.size(), 2u);
    // The window manager draws a frame anew when it gives it the focus: done before the cases.
    ASSERT_TRUE(waitUntil(QStringLiteral("one of them has the focus"),
                          [&] { return reportedActiveWindow() == w[0].xid || reportedActiveWindow() == w[1].xid; },
                          [&] { return describe(w); }));
    auto screenshot = [&](const ClientWindow& one) -> QImage {
        ScreenshotConfiguration small;
        small.width = 160;
        small.height = 100;
        std::optional<ScreenshotResult> shot;
        captureSampleBuffer(ShareableWindow{one.number, one.pid, one.title, one.frame, true}, small,
                            [&](ScreenshotResult r) { shot = std::move(r); });
        time->runUntilIdle();
        return shot && shot->sample && shot->sample->imageBuffer ? *shot->sample->imageBuffer : QImage();
    };
    xcb_connection_t* c = user->raw();
    auto roundTrip = [&] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    // Any other event between a change and a drawing tells them apart for the desktop: a property of
    // the root's, changed on the test's connection after the change.
    const xcb_atom_t mark = [&] {
        const char name[] = "VELMOR_TEST_MARK";
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }();
    auto settle = [&] {
        const uint32_t value = 1;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, user->root(), mark, XCB_ATOM_CARDINAL, 32, 1, &value);
        roundTrip();
    };
    // Another client paints the whole window, as an app redrawing itself would.
    auto paint = [&](const ClientWindow& one, QRgb colour) {
        const xcb_gcontext_t gc = xcb_generate_id(c);
        const uint32_t pixel = colour & 0xFFFFFF;
        xcb_create_gc(c, gc, one.xid, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t all{0, 0, uint16_t(one.clientRect.width), uint16_t(one.clientRect.height)};
        xcb_poly_fill_rectangle(c, one.xid, gc, 1, &all);
        xcb_free_gc(c, gc);
        user->flush();
    };
    // A window outside the window manager's care right over the first one's frame, mapped.
    auto cover = [&] {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t over = xcb_generate_id(c);
        const uint32_t values[] = {screen->white_pixel, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, over, user->root(), int16_t(w[0].frame.x - 10),
                          int16_t(w[0].frame.y - 10), uint16_t(w[0].frame.width + 20), uint16_t(w[0].frame.height + 20), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_map_window(c, over);
        roundTrip();
        return over;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool moves;
    };
    const Case cases[] = {
        {"a window over it unmapped", [&] { xcb_unmap_window(c, cover()); }, false},
        {"a window over it moved off it",
         [&] {
             const uint32_t away[] = {1700, 900};
             xcb_configure_window(c, cover(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, away);
         },
         false},
        {"a window over it destroyed", [&] { xcb_destroy_window(c, cover()); }, false},
        {"drawn on", [&] { paint(w[0], kBlue); }, true},
        {"uncovered, then drawn on",
         [&] {
             xcb_unmap_window(c, cover());
             settle();
             paint(w[0], kRed);
         },
         true},
    };
    std::vector<uint32_t> told;
    contentService().setContentChangeHandler([&told](uint32_t number) { told.push_back(number); });
    const std::shared_ptr<void> stopTelling(nullptr, [](void*) { contentService().setContentChangeHandler(nullptr); });
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        std::optional<uint64_t> first, second;
        // Both read, so both are followed; the fixture may still be drawing itself after it first
        // shows, then two reads agree.
        ASSERT_TRUE(waitUntil(QStringLiteral("both windows read at a generation that holds"),
                              [&] {
                                  const QImage a = screenshot(w[0]), b = screenshot(w[1]);
                                  first = windowContentGeneration(w[0].number);
                                  second = windowContentGeneration(w[1].number);
                                  return !a.isNull() && !b.isNull() && first && second &&
                                         markedContentGeneration(screenshot(w[0])) == first &&
                                         markedContentGeneration(screenshot(w[1])) == second &&
                                         windowContentGeneration(w[0].number) == first &&
                                         windowContentGeneration(w[1].number) == second;
                              },
                              [] { return QStringLiteral("a new generation each time"); }));
        told.clear();
        one.change();
        settle();
        // The second window drawn on after the change: once that is seen, so is all the change did.
        paint(w[1], kRed);
        ASSERT_TRUE(waitUntil(QStringLiteral("the second window's drawing is seen"),
                              [&] { return windowContentGeneration(w[1].number) != second; },
                              [] { return QString(); }));
        EXPECT_EQ(windowContentGeneration(w[0].number) != first, one.moves);
        EXPECT_EQ(std::count(told.begin(), told.end(), w[0].number), one.moves ? 1 : 0);
        EXPECT_EQ(std::count(told.begin(), told.end(), w[1].number), 1);
    }
}

} // namespace velmor::x11::testing
