/*
 * Checks how a renderer is prepared: on which queue the work runs, when the completion comes,
 * which graphics objects are shared between effects and what each failing graphics call leads to.
 * The tests count calls through the simulator's recorder and make chosen calls fail through its
 * faults. A successful preparation hands over a renderer; a failed one logs a single line and
 * hands over nothing.
 */
#include "switcher-views/SwitcherShatterRenderer.h"

#include "switcher-views/CloseEffectTestSupport.h"

namespace velmor {
namespace {

using Mode = SwitcherShatterRenderer::Mode;
using test::EffectGeometry;

class SwitcherShatterPrepareTest : public test::SimTest {
protected:
    // Runs one preparation of a 244 × 225 card's wipe at 2x; answers whether a renderer came.
    bool prepareOnce()
    {
        return test::prepareRenderer(env, test::closeSnapshot(244, 225, 2), Mode::wipe(SwitcherCloseDirection::left),
                                     EffectGeometry::of(244, 225, 30, 30, 30), 2) != nullptr;
    }
};

TEST_F(SwitcherShatterPrepareTest, CompletesOnceLaterOnMain)
{
    int completions = 0;
    bool onMain = false;
    // prepare is called from its own queue here. The block captures the test's locals by
    // reference, so it has to finish before the test returns, which settle() below sees to.
    SwitcherShatterRenderer::prepareQueue().async([&] {
        const EffectGeometry g = EffectGeometry::of(50, 40, 30, 30, 30);
        SwitcherShatterRenderer::prepare(test::closeSnapshot(50, 40, 2), Mode::wipe(SwitcherCloseDirection::left),
                                         g.gridRect, g.viewSize, 0.5, g.cardRect, 2,
                                         [&](std::shared_ptr<SwitcherShatterRenderer> r) {
                                             ++completions;
                                             onMain = dispatch::isMainThread() && r != nullptr;
                                         });
        EXPECT_EQ(completions, 0); // never from inside prepare
    });
    // async only queues the block, so nothing has completed yet.
    EXPECT_EQ(completions, 0);
    env.settle();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(onMain);
    // One more second shows that no second completion follows.
    env.advance(1);
    EXPECT_EQ(completions, 1);
}

TEST_F(SwitcherShatterPrepareTest, DeviceQueueAndPipelineAreMadeOnceForEveryEffect)
{
    // Set before the first preparation, so that the counts cover both.
    sim.recorder().traceReadsOf({"graphics.device", "graphics.commandQueue", "graphics.pipeline", "graphics.texture"});
    ASSERT_TRUE(prepareOnce());
    ASSERT_TRUE(prepareOnce());
    EXPECT_EQ(sim.recorder().count("graphics", "device"), 1);
    EXPECT_EQ(sim.recorder().count("graphics", "commandQueue"), 1);
    EXPECT_EQ(sim.recorder().count("graphics", "pipeline"), 1);
    // Each effect uploads its own snapshot, so two preparations make two textures while the other
    // objects stay at one.
    EXPECT_EQ(sim.recorder().count("graphics", "texture"), 2);
    EXPECT_EQ(sim.recorder().queuesOf("graphics", "pipeline"), QStringList{"com.vorn.switcher.shatter.prepare"});
}

TEST_F(SwitcherShatterPrepareTest, AFailedPipelineIsBuiltAgainByTheNextEffect)
{
    sim.recorder().traceReadsOf({"graphics.pipeline"});
    // `once` spends the fault on the first build. The failed result must not be kept, so the next
    // effect builds again, giving two pipeline calls in all.
    sim.faults().add({.service = "graphics", .call = "pipeline", .answer = sim::FaultAnswer::of(platform::Value("bad shader")), .once = true});
    EXPECT_FALSE(prepareOnce());
    EXPECT_TRUE(env.hasLog("[关闭特效] Metal 管线编译失败：bad shader"));
    EXPECT_TRUE(prepareOnce());
    EXPECT_EQ(sim.recorder().count("graphics", "pipeline"), 2);
}

TEST(SwitcherShatterPrepareFailureTest, EachFailureIsLoggedAndCompletesWithNothing)
{
    struct Case {
        const char* call;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"device", "[关闭特效] Metal 设备/命令队列不可用，放弃 GPU 崩解"},
        {"commandQueue", "[关闭特效] Metal 设备/命令队列不可用，放弃 GPU 崩解"},
        {"pipeline", "[关闭特效] Metal 管线编译失败：the render pipeline could not be built"},
        {"texture", "[关闭特效] Metal 纹理上传失败，放弃 GPU 崩解"},
        {"buffers", "[关闭特效] Metal 几何缓冲分配失败 shard=1368"}, // 38 × 36 cells
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // A new environment per case leaves one fault set and a log holding that case's lines
        // alone.
        test::SimEnvironment fresh;
        fresh.sim.faults().add({.service = "graphics", .call = c.call, .answer = sim::FaultAnswer::none()});
        auto renderer = test::prepareRenderer(fresh, test::closeSnapshot(244, 225, 2), Mode::shatter(SwitcherCloseDirection::left),
                                              EffectGeometry::of(244, 225, 30, 30, 30), 2);
        EXPECT_FALSE(renderer);
        // The whole list is compared, so a second line, from the same failure or from a later
        // step, would fail too.
        EXPECT_EQ(fresh.log.matching(QStringLiteral("[关闭特效]")), QStringList{QString::fromUtf8(c.log)});
    }
}

} // namespace
} // namespace velmor
