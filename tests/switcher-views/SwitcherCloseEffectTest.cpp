/*
 * Plays the close effect over a card in a simulated environment and follows it from its first step
 * to its last. play() shows a panel with the card's snapshot at once, the renderer is prepared
 * meanwhile, and the start check four refreshes later calls the started callback; the motion
 * begins then or, with a late renderer, when its first frame shows, and ends one duration later
 * with the finished callback. Faults put into the graphics service can lead to the layer wipe
 * instead. Tests step the clock to just before and just after such moments, so the order of
 * advances and checks matters.
 */
#include "switcher-views/SwitcherCloseEffect.h"

#include "platform/defaults/Defaults.h"
#include "platform/screens/Windowing.h"
#include "switcher-views/CloseEffectTestSupport.h"
#include "switcher-views/SwitcherCloseEffectEvent.h"
#include "switcher-views/SwitcherCloseEffectPanel.h"
#include "switcher-views/SwitcherCloseEffectToken.h"
#include "switcher-views/SwitcherCloseEffectView.h"
#include "switcher-views/SwitcherShatterDriver.h"
#include "switcher-views/SwitcherShatterRenderer.h"

namespace velmor {
namespace {

using Kind = SwitcherCloseEffectKind;
using Direction = SwitcherCloseDirection;
using TokenPtr = std::shared_ptr<SwitcherCloseEffectToken>;

constexpr double kStart = 4.0 / 60; // the start check: four refreshes at 60 Hz
constexpr double kDuration = 0.75;  // the effect duration at the normal speed

// The steps of the effects played, with the time of each.
struct EffectLog {
    // The observer keeps a pointer to this log, so the destructor has to remove it before the log
    // is gone. The tests make the log before they play, or the step "shown" would be missed.
    EffectLog()
    {
        token = addCloseEffectObserver([this](const SwitcherCloseEffectEvent& e) {
            if (e.token) steps.push_back({e.event, dispatch::uptime()});
        });
    }
    ~EffectLog() { removeCloseEffectObserver(token); }
    QStringList names() const
    {
        QStringList out;
        for (const auto& s : steps) out << s.first;
        return out;
    }
    // The first step of that name, also when several effects ran; nothing if it has not happened,
    // so a test may dereference the answer only after such a step.
    std::optional<double> timeOf(const QString& name) const
    {
        for (const auto& s : steps)
            if (s.first == name) return s.second;
        return std::nullopt;
    }
    std::vector<std::pair<QString, double>> steps;
    int token = 0;
};

class SwitcherCloseEffectTest : public test::SimTest {
protected:
    // The size and scale matter to the tests: 900 is the height from which server coordinates are
    // turned into screen coordinates, and 2 is the scale of the snapshot that play() makes.
    SwitcherCloseEffectTest()
    {
        test::ensureQtApplication();
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}, .scale = 2});
    }

    // Plays over a 120 × 90 card at (200, 300) with a plain snapshot, counting the callbacks.
    TokenPtr play(Kind kind = Kind::particles, Direction direction = Direction::left,
                  platform::ServerRect rect = {200, 300, 120, 90})
    {
        return SwitcherCloseEffect::play(test::closeSnapshot(rect.width, rect.height, 2), kind, direction,
                                         [this] { startedAt.push_back(dispatch::uptime()); },
                                         [this] {
                                             finishedAt.push_back(dispatch::uptime());
                                             // Counted inside the callback, because afterwards
                                             // nobody could tell whether the panel closed before
                                             // it or after it.
                                             panelsWhenFinished = visibleEffectPanels();
                                         },
                                         rect);
    }

    static int visibleEffectPanels()
    {
        int n = 0;
        for (const screens::WindowState& w : screens::windowing().windows())
            n += w.role == u"closeEffectPanel" && w.isVisible;
        return n;
    }

    std::vector<double> startedAt;
    std::vector<double> finishedAt;
    int panelsWhenFinished = -1;
};

TEST_F(SwitcherCloseEffectTest, NothingPlaysForKindNoneOrAnEmptyRectangle)
{
    struct Case {
        Kind kind;
        platform::ServerRect rect;
    };
    // Kind none with a good rectangle, then a zero width, a zero height and a negative width: each
    // is refused with no token, no callback, no visible panel and no log line.
    for (const Case& c : std::vector<Case>{{Kind::none, {200, 300, 120, 90}},
                                           {Kind::particles, {200, 300, 0, 90}},
                                           {Kind::wipe, {200, 300, 120, 0}},
                                           {Kind::wipe, {200, 300, -5, 90}}}) {
        EXPECT_EQ(play(c.kind, Direction::left, c.rect), nullptr);
    }
    env.advance(2);
    EXPECT_TRUE(startedAt.empty());
    EXPECT_TRUE(finishedAt.empty());
    EXPECT_EQ(visibleEffectPanels(), 0);
    EXPECT_TRUE(SwitcherCloseEffect::runningTokens().empty());
    EXPECT_TRUE(env.logLines().filter(QStringLiteral("[关闭特效]")).isEmpty());
}

TEST_F(SwitcherCloseEffectTest, WithoutAnyScreenNothingPlaysAndTheRectangleIsLogged)
{
    // The fixture's only display goes, so there is not even a main screen to fall back to.
    sim.removeDisplay(1);
    EXPECT_EQ(play(Kind::wipe, Direction::left, {10, 20.5, 120, 90}), nullptr);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[关闭特效] 未命中任何屏幕，放弃播放 rect=(10.0, 20.5, 120.0, 90.0)")));
    env.advance(1);
    EXPECT_TRUE(startedAt.empty());
}

TEST_F(SwitcherCloseEffectTest, ACardOnNoScreenPlaysOnTheMainScreenPlacedByItsOwnCoordinates)
{
    sim.addDisplay({.id = 2, .frame = {1440, 0, 1280, 800}, .scale = 1, .hz = 120});
    const platform::ServerRect offScreen{3000, 2000, 120, 90};
    EXPECT_FALSE(SwitcherCloseEffect::screenContaining(offScreen)->displayID == 2);
    // The centre decides: (1560, 145) lies on the second display, which starts at x 1440.
    EXPECT_EQ(SwitcherCloseEffect::screenContaining({1500, 100, 120, 90})->displayID, 2u);
    // Bounds count: a centre on the primary's right edge lies on the primary.
    EXPECT_EQ(SwitcherCloseEffect::screenContaining({1380, 100, 120, 90})->displayID, 1u);

    TokenPtr token = play(Kind::wipe, Direction::left, offScreen);
    ASSERT_TRUE(token);
    // The wipe's margins are 30 on every side, so the panel is 180 × 150 from x 2970. Server y
    // runs down and screen y runs up from the main screen's bottom: the bottom edge at server y
    // 2120 becomes 900 − 2120 = −1220, far below the screen, and is not moved back onto it.
    EXPECT_EQ(token->panel->window().frame(), (platform::ScreenRect{2970, 900 - (2090 + 30), 180, 150}));
}

TEST_F(SwitcherCloseEffectTest, ThePanelCoversTheCardWithItsMarginsAndShowsTheSnapshotAtOnce)
{
    struct Case {
        Kind kind;
        Direction direction;
        SwitcherCloseEffect::Margins margins;
    };
    const platform::ServerRect card{200, 300, 120, 90};
    // For the particles the direction moves room from one side to another; the wipe keeps to the
    // snapshot's own 30 points in both directions tried.
    for (const Case& c : std::vector<Case>{{Kind::particles, Direction::topLeft, {30, 150, 30, 150}},
                                           {Kind::particles, Direction::left, {30, 150, 110, 110}},
                                           {Kind::particles, Direction::bottomLeft, {30, 150, 150, 30}},
                                           {Kind::wipe, Direction::topLeft, {30, 30, 30, 30}},
                                           {Kind::wipe, Direction::bottomLeft, {30, 30, 30, 30}}}) {
        SCOPED_TRACE(rawValue(c.kind).toStdString() + " " + rawValue(c.direction).toStdString());
        EXPECT_EQ(SwitcherCloseEffect::margins(c.kind, c.direction), c.margins);
        TokenPtr token = play(c.kind, c.direction, card);
        ASSERT_TRUE(token);
        const screens::WindowState w = token->panel->window().state();
        const auto& m = c.margins;
        // Server y of the panel's top = card top − above; screen y of its bottom = 900 − (card bottom + below).
        EXPECT_EQ(w.frame, (platform::ScreenRect{200 - m.left, 900 - (390 + m.below), 120 + m.left + m.right,
                                                 90 + m.above + m.below}));
        EXPECT_EQ(w.level, 101);
        EXPECT_TRUE(w.ignoresMouseEvents);
        EXPECT_FALSE(w.hasShadow);
        EXPECT_FALSE(w.isOpaque);
        EXPECT_EQ(w.collectionBehavior, 0x101u);
        EXPECT_EQ(w.styleMask, 0x80u);
        EXPECT_TRUE(w.isVisible);
        EXPECT_EQ(w.alphaValue, 1);

        // The snapshot over the card grown by 30 on every side, pixel for pixel at the screen's scale.
        const QImage shown = token->panel->contentView().renderImage(2);
        const QImage snapshot = test::closeSnapshot(120, 90, 2);
        // The snapshot carries 30 points of margin itself, so it starts above − 30 points below
        // the panel's top, doubled for pixels, and at its left edge.
        EXPECT_EQ(shown.copy(0, int(m.above - 30) * 2, snapshot.width(), snapshot.height()), snapshot);
        SwitcherCloseEffect::cancel(token);
    }
    EXPECT_TRUE(startedAt.empty());
}

TEST_F(SwitcherCloseEffectTest, AReadyRendererStartsWithTheStartCheck)
{
    EffectLog log;
    TokenPtr token = play();
    // A ten-thousandth of a second short of the start check; the second advance ends as much after
    // it.
    env.advance(kStart - 1e-4);
    // Prepared and its first frame presented, still waiting for the start check.
    EXPECT_TRUE(token->state.gpuReady);
    EXPECT_TRUE(token->state.layerSwapped);
    EXPECT_FALSE(token->animationStarted);
    EXPECT_TRUE(startedAt.empty());
    env.advance(2e-4);
    ASSERT_EQ(startedAt.size(), 1u);
    EXPECT_TRUE(token->animationStarted);
    ASSERT_TRUE(token->gpuRenderer);
    EXPECT_TRUE(token->gpuRenderer->started);
    // The renderer counts its time from the moment the started callback was called.
    EXPECT_DOUBLE_EQ(token->gpuRenderer->startTime, startedAt[0]);
    EXPECT_EQ(log.names(), (QStringList{"shown", "prepared", "firstFrame", "swapped", "started", "animating"}));
    EXPECT_EQ(*log.timeOf("animating"), startedAt[0]);
    EXPECT_EQ(SwitcherShatterDriver::shared().inspect().renderers.size(), 1u);
}

TEST_F(SwitcherCloseEffectTest, ASlowRendererStartsOnceItsFirstFrameShowsAfterTheStartCheck)
{
    EffectLog log;
    // Making the texture now takes 0.2 s, about three times the start check's 0.067 s, so the
    // renderer is late for it.
    sim.faults().add({.service = "graphics", .call = "texture", .cost = 0.2});
    TokenPtr token = play();
    env.advance(kStart + 1e-4);
    // The callback comes at the start check all the same; only the motion waits.
    ASSERT_EQ(startedAt.size(), 1u);
    EXPECT_FALSE(token->animationStarted);
    // The snapshot stands still meanwhile.
    EXPECT_TRUE(token->panel->contentView().hasSnapshotLayer());
    env.advance(0.3);
    EXPECT_TRUE(token->animationStarted);
    EXPECT_EQ(log.names(), (QStringList{"shown", "started", "prepared", "firstFrame", "swapped", "animating"}));
    // The expected gap is about 0.2 − 0.067 = 0.133 s; asking for 0.1 leaves some room.
    EXPECT_GT(*log.timeOf("animating"), startedAt[0] + 0.1);
    EXPECT_EQ(*log.timeOf("animating"), token->gpuRenderer->startTime);
}

TEST_F(SwitcherCloseEffectTest, TheEffectEndsOneDurationAfterItsStartWithThePanelClosedFirst)
{
    EffectLog log;
    TokenPtr token = play();
    env.advance(kStart + 1e-4);
    const double start = *log.timeOf("animating");
    // The clock stands 1e-4 after the start, so this stops 1e-4 before the end and the next step
    // goes 1e-4 past it.
    env.advance(kDuration - 2e-4);
    EXPECT_TRUE(finishedAt.empty());
    env.advance(2e-4);
    ASSERT_EQ(finishedAt.size(), 1u);
    EXPECT_NEAR(finishedAt[0], start + kDuration, 1e-9);
    EXPECT_EQ(panelsWhenFinished, 0);
    // An effect that ran to its end leaves its token marked as cancelled too, with panel and
    // renderer given up.
    EXPECT_TRUE(token->cancelled);
    EXPECT_FALSE(token->panel);
    EXPECT_FALSE(token->gpuRenderer);
    EXPECT_TRUE(SwitcherCloseEffect::runningTokens().empty());
    EXPECT_EQ(log.names().last(), QStringLiteral("ended"));

    // A cancel after the end does nothing; nothing more is ever called.
    SwitcherCloseEffect::cancel(token);
    env.advance(2);
    EXPECT_EQ(finishedAt.size(), 1u);
    EXPECT_EQ(startedAt.size(), 1u);
    EXPECT_FALSE(SwitcherShatterDriver::shared().inspect().displayLink);
}

TEST_F(SwitcherCloseEffectTest, TheSpeedSettingSetsTheDuration)
{
    struct Case {
        std::optional<QString> stored;
        int index;
        double effectDuration;
    };
    // Slow is 1.4 times the normal 0.75 s (1.05) and fast 0.6 times (0.45). An absent value and
    // one that is no speed both count as normal.
    for (const Case& c : std::vector<Case>{{QStringLiteral("slow"), 0, 1.05},
                                           {QStringLiteral("normal"), 1, 0.75},
                                           {QStringLiteral("fast"), 2, 0.45},
                                           {std::nullopt, 1, 0.75},
                                           {QStringLiteral("faster"), 1, 0.75}}) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("absent")).toStdString());
        if (c.stored) defaults::set(QStringLiteral("switcher.closeAnimationSpeed"), platform::Value(*c.stored));
        else defaults::remove(QStringLiteral("switcher.closeAnimationSpeed"));
        const SwitcherCloseEffect::Speed speed = SwitcherCloseEffect::speedFromSettings();
        EXPECT_EQ(speed.index, c.index);
        EXPECT_NEAR(speed.effectDuration(), c.effectDuration, 1e-12);

        EffectLog log;
        finishedAt.clear();
        play(Kind::wipe);
        env.advance(3);
        ASSERT_EQ(finishedAt.size(), 1u);
        // Measured from the start of the motion, not from play(), so the wait for the start check
        // does not count.
        EXPECT_NEAR(finishedAt[0] - *log.timeOf("animating"), c.effectDuration, 1e-9);
        ASSERT_TRUE(SwitcherCloseEffect::runningTokens().empty());
    }
}

TEST_F(SwitcherCloseEffectTest, WithoutTheRendererTheLayerWipeErasesTheCardLeftToRightForEveryDirection)
{
    for (Direction direction : {Direction::topLeft, Direction::left, Direction::bottomLeft}) {
        SCOPED_TRACE(rawValue(direction).toStdString());
        env.log.clear();
        // No device for the next request: the preparation ends without a renderer. The fault
        // answers once, and each round adds its own.
        sim.faults().add({.service = "graphics", .call = "device", .answer = sim::FaultAnswer::none(), .once = true});
        EffectLog log;
        TokenPtr token = play(Kind::wipe, direction);
        env.advance(kStart + 1e-4);
        EXPECT_TRUE(env.hasLog(QStringLiteral("[关闭特效] GPU 特效不可用，回退图层擦除档")));
        // There is no firstFrame here, since no renderer draws one; the wipe takes the snapshot's
        // place and still waits for the start check.
        EXPECT_EQ(log.names(), (QStringList{"shown", "prepared", "swapped", "started", "animating"}));
        EXPECT_FALSE(token->gpuRenderer);
        SwitcherCloseEffectView& view = token->panel->contentView();
        EXPECT_FALSE(view.hasSnapshotLayer());
        ASSERT_TRUE(view.hasLayerWipe());

        // The band (0.22 of the card's width) starts one band left of the 180-point container and
        // ends at its right edge, eased in and out.
        const double band = 120 * 0.22;
        EXPECT_NEAR(*view.wipeMaskPosition(), -band, 1e-3);
        // The card's left column (x = 30 of the content) fades first; its right one stays.
        const QImage before = view.renderImage(1);
        env.advance(kDuration / 2);
        // An ease in and out is symmetric, so at half time the mask is halfway: (180 − 26.4) / 2 =
        // 76.8.
        EXPECT_NEAR(*view.wipeMaskPosition(), (180 - band) / 2, 0.1);
        const QImage middle = view.renderImage(1);
        const int y = 30 + 45; // the card's middle row, from the top
        EXPECT_EQ(qAlpha(before.pixel(35, y)), 255);
        // At half time the band covers 76.8 to 103.2. The pixel at 35, 5 points inside the card's
        // left edge, is behind it and gone; the one at 145, 5 points short of the right edge, is
        // still ahead of it and whole.
        EXPECT_EQ(qAlpha(middle.pixel(35, y)), 0);
        EXPECT_EQ(qAlpha(middle.pixel(145, y)), 255);
        env.advance(kDuration / 2 - 2e-4);
        EXPECT_NEAR(*view.wipeMaskPosition(), 180, 0.05);
        EXPECT_TRUE(finishedAt.empty());
        env.advance(3e-4);
        EXPECT_EQ(finishedAt.size(), 1u);
        finishedAt.clear();
    }
}

// The outline the view answers for a display that composites nothing is what it shows: the pixels
// it draws solidly lie inside it, the clear ones (the snapshot's margin, what the wipe's mask hides)
// outside, at each step of the effect.
TEST_F(SwitcherCloseEffectTest, TheViewsOutlineIsWhatItShowsAtEachStep)
{
    const auto expectOutlineOfWhatShows = [](const SwitcherCloseEffectView& view) {
        const QImage shown = view.renderImage(1);
        const QRegion outline = view.drawnOutline();
        int solidOutside = 0, clearInside = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const int alpha = qAlpha(shown.pixel(x, y));
                // Alpha from 51 to 199 counts for neither side: along the band's soft edge an
                // outline, which is all or nothing, may fall either way.
                solidOutside += alpha >= 200 && !outline.contains(QPoint(x, y));
                clearInside += alpha <= 50 && outline.contains(QPoint(x, y));
            }
        EXPECT_EQ(solidOutside, 0);
        EXPECT_EQ(clearInside, 0);
        EXPECT_FALSE(outline.isEmpty());
    };
    for (const Kind kind : {Kind::particles, Kind::wipe}) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        // Without a device both play the layer wipe; before it, the snapshot.
        if (kind == Kind::wipe) sim.faults().add({.service = "graphics", .call = "device", .answer = sim::FaultAnswer::none(), .once = true});
        TokenPtr token = play(kind, Direction::left);
        ASSERT_TRUE(token);
        SwitcherCloseEffectView& view = token->panel->contentView();
        // The outline is compared three times: over the still snapshot, just after the start
        // check, and halfway through the motion.
        expectOutlineOfWhatShows(view);
        env.advance(kStart + 1e-4);
        expectOutlineOfWhatShows(view);
        env.advance(kDuration / 2);
        expectOutlineOfWhatShows(view);
        SwitcherCloseEffect::cancel(token);
    }
}

TEST_F(SwitcherCloseEffectTest, AFailedFirstFrameFallsBackToTheLayerWipeAndDropsTheRenderer)
{
    EffectLog log;
    // Here the renderer is prepared and fails only when it presents its first frame, a later point
    // than a missing device; each has its own log line.
    sim.faults().add({.service = "graphics", .call = "firstFrame", .answer = sim::FaultAnswer::none(), .once = true});
    TokenPtr token = play(Kind::wipe, Direction::topLeft);
    env.advance(kStart + 1e-4);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[关闭特效] Metal 静态首帧提交失败，回退图层擦除档")));
    EXPECT_FALSE(env.hasLog(QStringLiteral("[关闭特效] GPU 特效不可用，回退图层擦除档")));
    EXPECT_FALSE(token->gpuRenderer);
    EXPECT_FALSE(token->state.gpuReady);
    EXPECT_TRUE(token->animationStarted);
    EXPECT_TRUE(token->panel->contentView().hasRenderLayer()); // left in place, showing nothing
    EXPECT_TRUE(token->panel->contentView().hasLayerWipe());
    EXPECT_TRUE(SwitcherShatterDriver::shared().inspect().renderers.empty());
    // The fallback is in place before the start check, so the motion does not start late.
    EXPECT_EQ(log.timeOf("animating"), log.timeOf("started"));
    env.advance(1);
    EXPECT_EQ(finishedAt.size(), 1u);
}

TEST_F(SwitcherCloseEffectTest, ACancelBeforeTheStartCheckEndsEverythingSilently)
{
    EffectLog log;
    TokenPtr token = play();
    env.advance(1.0 / 60); // prepared and attached, not started
    // A reference of the test's own keeps the renderer alive for the checks after the cancel,
    // whatever the token does with its one.
    const std::shared_ptr<SwitcherShatterRenderer> renderer = token->gpuRenderer;
    ASSERT_TRUE(renderer);
    SwitcherCloseEffect::cancel(token);
    EXPECT_EQ(visibleEffectPanels(), 0);
    EXPECT_FALSE(token->panel);
    EXPECT_TRUE(renderer->isCancelled);
    EXPECT_TRUE(SwitcherCloseEffect::runningTokens().empty());
    // A second cancel, and a cancel of nothing, do nothing.
    SwitcherCloseEffect::cancel(token);
    SwitcherCloseEffect::cancel(nullptr);
    env.advance(2);
    EXPECT_TRUE(startedAt.empty());
    EXPECT_TRUE(finishedAt.empty());
    EXPECT_EQ(log.names().count(QStringLiteral("cancelled")), 1);
    EXPECT_EQ(log.names().filter(QStringLiteral("animating")).size(), 0);
    const SwitcherShatterDriver::Inspection driver = SwitcherShatterDriver::shared().inspect();
    EXPECT_TRUE(driver.renderers.empty());
    EXPECT_FALSE(driver.displayLink);
}

TEST_F(SwitcherCloseEffectTest, ACancelWhileAnimatingTakesTheRendererFromTheDriver)
{
    TokenPtr token = play();
    env.advance(0.2);
    ASSERT_EQ(SwitcherShatterDriver::shared().inspect().renderers.size(), 1u);
    SwitcherCloseEffect::cancel(token);
    // No time has passed since the cancel: the renderer leaves the driver during the call.
    EXPECT_TRUE(SwitcherShatterDriver::shared().inspect().renderers.empty());
    env.advance(2);
    EXPECT_TRUE(finishedAt.empty());
}

TEST_F(SwitcherCloseEffectTest, ARunningEffectOutlivesADroppedToken)
{
    // The returned token is dropped on purpose; runningTokens() holds the effect until it ends, so
    // a caller need not keep it unless it wants to cancel.
    play(Kind::wipe);
    EXPECT_EQ(SwitcherCloseEffect::runningTokens().size(), 1u);
    env.advance(2);
    EXPECT_EQ(startedAt.size(), 1u);
    EXPECT_EQ(finishedAt.size(), 1u);
    EXPECT_TRUE(SwitcherCloseEffect::runningTokens().empty());
}

TEST_F(SwitcherCloseEffectTest, AHiddenPanelStopsTheEffectUntilTheCallerCancels)
{
    TokenPtr token = play();
    // Hidden before the start check. The effect then calls neither callback and stays among the
    // running ones, so a caller that waits for the finished callback has to cancel it itself.
    token->panel->window().orderOut();
    env.advance(2);
    EXPECT_TRUE(startedAt.empty());
    EXPECT_TRUE(finishedAt.empty());
    EXPECT_FALSE(token->animationStarted);
    EXPECT_EQ(SwitcherCloseEffect::runningTokens().size(), 1u);
    SwitcherCloseEffect::cancel(token);
    EXPECT_TRUE(SwitcherCloseEffect::runningTokens().empty());
}

TEST_F(SwitcherCloseEffectTest, TwoEffectsShareOneDriverTick)
{
    EffectLog log;
    TokenPtr a = play(Kind::particles, Direction::left, {200, 300, 120, 90});
    TokenPtr b = play(Kind::wipe, Direction::topLeft, {400, 300, 120, 90});
    env.advance(kStart + 1e-4);
    // Both renderers start at the same reading of the clock, though kind, direction and place
    // differ.
    EXPECT_EQ(a->gpuRenderer->startTime, b->gpuRenderer->startTime);
    EXPECT_EQ(SwitcherShatterDriver::shared().inspect().renderers.size(), 2u);
    env.advance(1);
    EXPECT_EQ(finishedAt.size(), 2u);
}

} // namespace
} // namespace velmor
