/*
 * Runs a closed card's effect as two strands that play starts side by side: a delayed start check
 * and the renderer's preparation on its own queue. Playback joins them through flags kept in the
 * token, so they may finish in either order, and the animation begins only when the check has
 * fired and something is ready to draw. That is the renderer with its first frame shown or,
 * failing that, the layer wipe. The start also schedules the end, which goes through the same
 * token teardown as a cancel. The snapshot layer covers the card until its replacement is in the
 * view.
 */
#include "switcher-views/SwitcherCloseEffect.h"

#include "platform/screens/Screens.h"
#include "services/AppLog.h"
#include "services/AppServices.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherCloseEffectEvent.h"
#include "switcher-views/SwitcherCloseEffectPanel.h"
#include "switcher-views/SwitcherCloseEffectToken.h"
#include "switcher-views/SwitcherCloseEffectView.h"
#include "switcher-views/SwitcherShatterDriver.h"
#include "switcher-views/SwitcherShatterRenderer.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velmor {

namespace {

using Token = SwitcherCloseEffectToken;

// The effects in progress, held strongly so an effect lives on when its caller drops the token.
struct RunningCloseEffects {
    std::vector<std::shared_ptr<Token>> tokens;
};

// Looked up in the current AppServices at each call, not cached in this file.
std::vector<std::shared_ptr<Token>>& running() { return AppServices::current().shared<RunningCloseEffects>().tokens; }

void removeRunning(const Token* token)
{
    // Taken out first: the token may be the list's last hold on it.
    std::vector<std::shared_ptr<Token>> gone;
    auto& tokens = running();
    // Stable, so the tokens that stay keep their play order: removing B from A, B, C leaves A, C.
    // A token that is not listed changes nothing.
    auto it = std::stable_partition(tokens.begin(), tokens.end(), [&](const auto& t) { return t.get() != token; });
    std::move(it, tokens.end(), std::back_inserter(gone));
    // Only emptied pointers are erased here. If the token dies, it does so when `gone` leaves
    // scope, with the list already whole again.
    tokens.erase(it, tokens.end());
}

void trace(const Token& token, const char* name, platform::ValueDict fields = {})
{
    // The event is put together inside the lambda, so nothing is built while no observer listens.
    // The lambda runs at most once, which is why `fields` can be moved out of it.
    traceCloseEffect([&] {
        SwitcherCloseEffectEvent event;
        event.token = &token;
        event.event = QString::fromLatin1(name);
        event.fields = std::move(fields);
        return event;
    });
}

platform::Value rectValue(const platform::ScreenRect& r)
{
    return platform::Value(platform::ValueArray{platform::Value(r.x), platform::Value(r.y), platform::Value(r.width),
                                                platform::Value(r.height)});
}

// A coordinate as a log shows it: always with its decimal point ("30.0", "12.5").
QString logNumber(double v)
{
    // Whole values below 1e15 in size take the fixed form. Fractions, larger values, infinities
    // and NaN fall through to the shortest text that reads back as the same double.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(v, 'f', 1);
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// One effect's steps after play, each guarded by the token (gone or cancelled: nothing) and the
// panel (closed or hidden: nothing). Held by the closures the queues, the driver and the renderer
// call; main thread.
class Playback : public std::enable_shared_from_this<Playback> {
public:
    // Weak, because the token owns the lifespan work item, whose closure holds this Playback; a
    // strong pointer here would close the circle.
    std::weak_ptr<Token> token;
    // Kept for the layer wipe, which needs the image again if the renderer fails.
    QImage snapshot;
    SwitcherCloseEffect::Speed speed;
    QRectF snapshotFrame; // in the content view
    double cardWidth = 0;
    double framesPerSecond = 60;
    std::function<void()> onStarted;
    std::function<void()> onFinished;

    // The token when the effect may go on.
    std::shared_ptr<Token> live() const
    {
        // The lock gives the running step its own hold on the token, so a callback that cancels
        // the effect cannot destroy the token under it.
        std::shared_ptr<Token> t = token.lock();
        if (!t || t->cancelled || !t->panel || !t->panel->window().isVisible()) return nullptr;
        return t;
    }

    void startCheck()
    {
        const std::shared_ptr<Token> t = live();
        if (!t) return;
        // Set before onStarted is called, so the callback comes once even if a check were to run
        // again.
        if (!t->state.startFired) {
            t->state.startFired = true;
            trace(*t, "started");
            if (onStarted) onStarted();
        }
        // onStarted may have cancelled the effect by now; startIfReady tests for that before it
        // uses the renderer or the panel.
        startIfReady(*t);
    }

    void prepared(std::shared_ptr<SwitcherShatterRenderer> renderer)
    {
        const std::shared_ptr<Token> t = live();
        if (!t) return;
        trace(*t, "prepared", {{QStringLiteral("renderer"), platform::Value(renderer != nullptr)}});
        if (!renderer) {
            appLog(QStringLiteral("[关闭特效] GPU 特效不可用，回退图层擦除档"));
            fallBackToLayerWipe(*t);
            return;
        }
        // Stored before attach, because firstFrame may run inside attach and expects to find the
        // renderer in the token.
        t->gpuRenderer = renderer;
        // The local reference keeps the renderer while attach runs: a failed first frame answers at
        // once and drops it from the token.
        renderer->attach(t->panel->contentView(),
                         [self = shared_from_this()](bool presented) { self->firstFrame(presented); });
    }

    void firstFrame(bool presented)
    {
        const std::shared_ptr<Token> t = live();
        if (!t) return;
        trace(*t, "firstFrame", {{QStringLiteral("ok"), platform::Value(presented)}});
        if (presented) {
            // Set before swap, which ends in startIfReady, where this flag selects the renderer.
            t->state.gpuReady = true;
            swap(*t);
            return;
        }
        appLog(QStringLiteral("[关闭特效] Metal 静态首帧提交失败，回退图层擦除档"));
        // Moving the pointer out empties the token's member, so neither startIfReady nor a later
        // cancel deals with the failed renderer again.
        if (const std::shared_ptr<SwitcherShatterRenderer> renderer = std::move(t->gpuRenderer)) {
            renderer->isCancelled = true;
            SwitcherShatterDriver::shared().remove(renderer.get());
        }
        // The renderer's layer stays in the view, showing nothing.
        fallBackToLayerWipe(*t);
    }

private:
    // Serves both kinds of effect. The band is a share of the card's width, not of the wider
    // snapshot: a card 400 points wide gets a band of 88.
    void fallBackToLayerWipe(Token& t)
    {
        SwitcherCloseEffectView& view = t.panel->contentView();
        view.addLayerWipe(snapshot, snapshotFrame, cardWidth * SwitcherCloseEffect::kLayerWipeBand);
        // The view belongs to the token's panel; the start runs only while the token and its panel do.
        t.state.fallbackStart = [&view, duration = speed.effectDuration(), fps = framesPerSecond] {
            view.addWipeAnimation(duration, fps);
        };
        view.displayIfNeeded();
        // Comes last: if the start check has already fired, swap starts the wipe at once through
        // the fallbackStart set above.
        swap(t);
    }

    void swap(Token& t)
    {
        if (t.state.layerSwapped || t.cancelled) return;
        t.state.layerSwapped = true;
        // The replacement layer is already in the view, so the card's picture does not vanish
        // between the two.
        t.panel->contentView().removeSnapshotLayer();
        trace(t, "swapped");
        startIfReady(t);
    }

    // Called after the start check and after the swap; whichever comes second starts the
    // animation. With nothing ready to draw it returns without a trace, and the later swap calls
    // it again. animationStarted keeps the start to a single time.
    void startIfReady(Token& t)
    {
        if (!t.state.startFired || t.animationStarted || t.cancelled) return;
        if (t.state.gpuReady && t.gpuRenderer) {
            t.animationStarted = true;
            const std::shared_ptr<SwitcherShatterRenderer> renderer = t.gpuRenderer;
            if (!renderer->started) {
                // The flag and the start time are set before frame 0 is drawn and before the
                // driver receives the renderer, so it is never handed over without a start time.
                renderer->started = true;
                renderer->startTime = dispatch::uptime();
                renderer->renderFrame(0);
                SwitcherShatterDriver::shared().registerRenderer(renderer);
            }
            trace(t, "animating", {{QStringLiteral("by"), platform::Value(QStringLiteral("renderer"))}});
            scheduleLifespan(t);
        } else if (t.state.fallbackStart) {
            t.animationStarted = true;
            t.state.fallbackStart();
            trace(t, "animating", {{QStringLiteral("by"), platform::Value(QStringLiteral("layerWipe"))}});
            scheduleLifespan(t);
        }
    }

    // Counts from the real start of the animation, not from play, so a slow preparation does not
    // shorten what is seen. At the default speed the end comes 0.5 * 1.5 = 0.75 seconds later.
    void scheduleLifespan(Token& t)
    {
        // The token is captured weakly because it owns this work item; Playback is captured
        // strongly so that onFinished is still there at the end.
        t.lifespanWorkItem = dispatch::WorkItem::create([weak = token, self = shared_from_this()] {
            const std::shared_ptr<Token> ending = weak.lock();
            if (!ending) return;
            // The natural end uses the same teardown as a cancel, and the completion runs only if
            // this call is the one that ends the effect.
            ending->cancel(true, [&] {
                trace(*ending, "ended");
                if (self->onFinished) self->onFinished();
            });
            // After the completion, so the effect is still in runningTokens when onFinished is
            // entered.
            removeRunning(ending.get());
        });
        dispatch::main().asyncAfter(speed.effectDuration(), t.lifespanWorkItem);
    }
};

} // namespace

// --- The token ---

SwitcherCloseEffectToken::SwitcherCloseEffectToken(SwitcherCloseEffectKind kind, SwitcherCloseDirection direction,
                                                   std::unique_ptr<SwitcherCloseEffectPanel> panel)
    : panel(std::move(panel)), kind(kind), direction(direction)
{
}

// Defined here, where the panel's type is complete, as the unique_ptr needs in order to delete it.
SwitcherCloseEffectToken::~SwitcherCloseEffectToken() = default;

void SwitcherCloseEffectToken::cancel(bool notify, const std::function<void()>& completion)
{
    if (cancelled) return;
    // Set before the teardown, so any step reached from it finds the effect over and is turned
    // away by live().
    cancelled = true;
    if (lifespanWorkItem) {
        lifespanWorkItem->cancel();
        lifespanWorkItem.reset();
    }
    if (const std::shared_ptr<SwitcherShatterRenderer> renderer = std::move(gpuRenderer)) {
        renderer->isCancelled = true;
        SwitcherShatterDriver::shared().remove(renderer.get());
    }
    if (panel) {
        panel->window().orderOut();
        panel.reset();
    }
    // Last, so the completion finds the panel closed and the renderer out of the driver.
    if (notify && completion) completion();
}

// --- The player ---

const std::vector<std::shared_ptr<SwitcherCloseEffectToken>>& SwitcherCloseEffect::runningTokens() { return running(); }

SwitcherCloseEffect::Speed SwitcherCloseEffect::speedFromSettings()
{
    // Any value other than slow and fast, unknown ones included, gives the middle speed. With
    // effectDuration's factor the effects last 1.05 seconds for slow, 0.45 for fast and 0.75
    // otherwise.
    const QString speed = SwitcherSettings::closeAnimationSpeed();
    if (speed == u"slow") return {0, 0.7};
    if (speed == u"fast") return {2, 0.3};
    return {1, 0.5};
}

SwitcherCloseEffect::Margins SwitcherCloseEffect::margins(SwitcherCloseEffectKind kind, SwitcherCloseDirection direction)
{
    // The shatter's pieces fly up to 150 points, to the right and away from the vanishing corner.
    if (kind != SwitcherCloseEffectKind::particles) return {30, 30, 30, 30};
    // The values are left, right, above and below. No side is under 30, the snapshot's own margin,
    // so the snapshot's frame stays inside the panel.
    switch (direction) {
    case SwitcherCloseDirection::topLeft: return {30, 150, 30, 150};
    case SwitcherCloseDirection::left: return {30, 150, 110, 110};
    case SwitcherCloseDirection::bottomLeft: return {30, 150, 150, 30};
    }
    // Reached only by a value outside the enum, which gets the margins of left.
    return {30, 150, 110, 110};
}

std::optional<screens::Screen> SwitcherCloseEffect::screenContaining(const platform::ServerRect& rect)
{
    const std::vector<screens::Screen> all = screens::screens();
    // Server coordinates run down from the top of the first screen, while screen frames run up, so
    // `top` converts between them. With a first screen 900 high, a second one above it spanning
    // 900 to 1800 covers server y from -900 to 0.
    const double top = all.empty() ? 0 : all.front().frame.maxY();
    for (const screens::Screen& s : all) {
        const platform::ScreenRect& f = s.frame;
        if (f.minX() <= rect.midX() && rect.midX() <= f.maxX() && top - f.maxY() <= rect.midY() &&
            rect.midY() <= top - f.minY())
            return s;
    }
    return screens::mainScreen();
}

platform::ScreenRect SwitcherCloseEffect::panelFrame(const platform::ServerRect& rect, const Margins& m,
                                                     const screens::Screen& cardScreen)
{
    const std::vector<screens::Screen> all = screens::screens();
    const double top = all.empty() ? cardScreen.frame.maxY() : all.front().frame.maxY();
    // The y is the panel's bottom edge. With top 900, a card at y 100 and 200 high, and 110 above
    // and below, it is 900 - (300 + 110) = 490 and the height is 420.
    return {rect.minX() - m.left, top - (rect.maxY() + m.below), rect.width + m.left + m.right,
            rect.height + m.above + m.below};
}

std::shared_ptr<SwitcherCloseEffectToken> SwitcherCloseEffect::play(const QImage& snapshot, SwitcherCloseEffectKind kind,
                                                                    SwitcherCloseDirection direction,
                                                                    std::function<void()> onStarted,
                                                                    std::function<void()> onFinished,
                                                                    const platform::ServerRect& rect)
{
    // Written as negated comparisons so that a NaN size is rejected along with zero and negative
    // ones.
    if (kind == SwitcherCloseEffectKind::none || !(rect.width > 0) || !(rect.height > 0)) return nullptr;
    const Speed speed = speedFromSettings();
    const std::optional<screens::Screen> screen = screenContaining(rect);
    if (!screen) {
        appLog(QStringLiteral("[关闭特效] 未命中任何屏幕，放弃播放 rect=(%1, %2, %3, %4)")
                   .arg(logNumber(rect.x), logNumber(rect.y), logNumber(rect.width), logNumber(rect.height)));
        return nullptr;
    }
    const Margins m = margins(kind, direction);
    const platform::ScreenRect frame = panelFrame(rect, m, *screen);

    // The snapshot stands exactly over the card from here on, above the switcher panel.
    auto panel = std::make_unique<SwitcherCloseEffectPanel>(frame);
    // The content view counts y upwards from its bottom edge, hence the margin below as the card's
    // y.
    const QRectF cardRect(m.left, m.below, rect.width, rect.height);
    const QRectF snapshotFrame = cardRect.adjusted(-kSnapshotMargin, -kSnapshotMargin, kSnapshotMargin, kSnapshotMargin);
    panel->contentView().addSnapshotLayer(snapshot, snapshotFrame);
    panel->window().setAlphaValue(1);
    panel->window().orderFrontRegardless();
    // Read now, because the panel moves into the token next.
    const QSizeF viewSize = panel->contentView().boundsSize();

    auto token = std::make_shared<Token>(kind, direction, std::move(panel));
    // Listed before the trace, so an observer of the first event already finds the effect in
    // runningTokens.
    running().push_back(token);
    trace(*token, "shown", {{QStringLiteral("panelFrame"), rectValue(frame)}});

    auto playback = std::make_shared<Playback>();
    playback->token = token;
    playback->snapshot = snapshot;
    playback->speed = speed;
    playback->snapshotFrame = snapshotFrame;
    playback->cardWidth = rect.width;
    // A screen that reports less than one frame per second is treated as running at 60.
    playback->framesPerSecond = screen->maximumFramesPerSecond >= 1 ? screen->maximumFramesPerSecond : 60;
    playback->onStarted = std::move(onStarted);
    playback->onFinished = std::move(onFinished);

    auto startCheck = [playback] { playback->startCheck(); };
    // If the driver does not take the delayed call, the check goes to the main queue instead of
    // running here, so play still returns the token before onStarted comes.
    if (!SwitcherShatterDriver::shared().runAfter(kStartDelay, startCheck)) dispatch::main().async(startCheck);

    const SwitcherShatterRenderer::Mode mode = kind == SwitcherCloseEffectKind::wipe
                                                   ? SwitcherShatterRenderer::Mode::wipe(direction)
                                                   : SwitcherShatterRenderer::Mode::shatter(direction);
    // Everything is captured by value because this work outlives the call to play. It does not
    // wait for the start delay, which gives the first frame a chance to be ready by then.
    SwitcherShatterRenderer::prepareQueue().async([playback, snapshot, mode, snapshotFrame, viewSize,
                                                   base = speed.baseDuration, cardRect,
                                                   scale = screen->backingScaleFactor] {
        SwitcherShatterRenderer::prepare(snapshot, mode, snapshotFrame, viewSize, base, cardRect, scale,
                                         [playback](std::shared_ptr<SwitcherShatterRenderer> renderer) {
                                             playback->prepared(std::move(renderer));
                                         });
    });
    return token;
}

void SwitcherCloseEffect::cancel(const std::shared_ptr<SwitcherCloseEffectToken>& token)
{
    if (!token) return;
    removeRunning(token.get());
    // Read before cancel sets the flag, so an effect that had already ended is not traced as
    // cancelled.
    const bool wasRunning = !token->cancelled;
    token->cancel(false);
    if (wasRunning) trace(*token, "cancelled");
}

} // namespace velmor
