// The simulated screen capture: what the shareable content lists, screenshots at the requested size
// with the picture fitted inside, latency without a held thread, refusal without permission.

#include "platform/capture/ScreenCapture.h"
#include "platform/dispatch/Dispatch.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using ::testing::ElementsAre;

class SimCaptureTest : public test::SimTest {
protected:
    // Window 2 opens after window 1 and gets no frame of its own. The settle call lets the setup
    // work finish before a test asks for content.
    void SetUp() override
    {
        sim.addDisplay();
        sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
        sim.openWindow({.wid = 1, .pid = 501, .title = QStringLiteral("A"), .frame = {0, 0, 400, 300}});
        sim.openWindow({.wid = 2, .pid = 501, .title = QStringLiteral("B"), .minimized = true});
        env.settle();
    }

    // An empty optional means the callback had not run by the time settle returned. The callback
    // writes to a local by reference, so the reply has to arrive before this function returns. A
    // refusal still counts as a reply: the result is present and carries an error instead of
    // content.
    std::optional<capture::ShareableContentResult> query()
    {
        std::optional<capture::ShareableContentResult> out;
        capture::getShareableContent(false, false, [&](capture::ShareableContentResult r) { out = std::move(r); });
        env.settle();
        return out;
    }
    static std::vector<uint32_t> ids(const capture::ShareableContent& content)
    {
        std::vector<uint32_t> out;
        for (const auto& w : content.windows)
            out.push_back(w.windowID);
        return out;
    }
};

TEST_F(SimCaptureTest, ShareableContentFollowsEachWindowsLook)
{
    auto first = query();
    ASSERT_TRUE(first && first->content);
    EXPECT_THAT(ids(*first->content), ElementsAre(2, 1)) << "minimized windows are listed too";

    // The missing count is used up by queries: 1 hides window 1 from the next query, and the one
    // after lists it again, now with the overriding frame instead of its real 400×300.
    sim.updateCaptureLook(1, [](sim::CaptureLook& l) {
        l.shareableMissing = 1;
        l.shareableFrame = platform::ServerRect{5, 5, 100, 100};
    });
    sim.updateCaptureLook(2, [](sim::CaptureLook& l) { l.shareableTwice = true; });
    EXPECT_THAT(ids(*query()->content), ElementsAre(2, 2));
    // Window 2 still appears twice, so window 1 comes back at index 2, which is where the frame is
    // checked.
    const auto third = query();
    EXPECT_THAT(ids(*third->content), ElementsAre(2, 2, 1));
    EXPECT_EQ(third->content->windows[2].frame, (platform::ServerRect{5, 5, 100, 100}));

    sim.setScreenRecording(false);
    const auto refused = query();
    ASSERT_TRUE(refused && refused->error);
    EXPECT_EQ(refused->error->code, capture::kUserDeclinedError);
}

TEST_F(SimCaptureTest, ScreenshotFitsThePictureInsideTheRequestedSizeAfterItsLatency)
{
    // No answer is set, so the fault only adds 0.2 s and the real picture still comes back.
    sim.faults().add({.service = QStringLiteral("capture"), .call = QStringLiteral("captureImage"), .cost = 0.2});
    std::vector<capture::ScreenshotResult> shots;
    const capture::ShareableWindow window{1, 501, QStringLiteral("A"), {0, 0, 400, 300}, true};
    for (int i = 0; i < 6; ++i)
        capture::captureSampleBuffer(window, {.width = 200, .height = 200},
                                     [&](capture::ScreenshotResult r) { shots.push_back(std::move(r)); });
    // Stopping at 0.199 s and then adding 0.001 s pins the latency to 0.2 s from both sides.
    env.advance(0.199);
    EXPECT_TRUE(shots.empty());
    env.advance(0.001);
    // Six at once: the latency holds no thread of the pool.
    ASSERT_EQ(shots.size(), 6u);
    ASSERT_TRUE(shots[0].sample && shots[0].sample->imageBuffer);
    const QImage& frame = *shots[0].sample->imageBuffer;
    EXPECT_EQ(frame.size(), QSize(200, 200));
    // A 400×300 window scaled into 200×200 is halved to 200×150, which leaves 50 transparent rows.
    // Row 10 lies in the part above the picture. Row 100 is inside it wherever those 150 rows
    // start.
    EXPECT_EQ(qAlpha(frame.pixel(100, 10)), 0) << "padding above the picture";
    EXPECT_EQ(qAlpha(frame.pixel(100, 100)), 255);
}

} // namespace
} // namespace velmor
