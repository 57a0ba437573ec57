/*
 * Turns display refreshes into delayed work and animation frames. runAfter() and
 * registerRenderer() create the link when needed and add to the lists that displayLinkFired() goes
 * through on each refresh. That method decides everything under the lock and then queues blocks on
 * main, where renderScheduledFrames() draws. mainBlockScheduled joins the two halves: it is set
 * when a frame block is queued and cleared when that block starts, so at most one is waiting.
 */
#include "switcher-views/SwitcherShatterDriver.h"

#include "platform/Diagnostics.h"
#include "platform/screens/Screens.h"
#include "services/AppLog.h"
#include "services/AppServices.h"
#include "switcher-views/SwitcherCloseEffectEvent.h"
#include "switcher-views/SwitcherShatterRenderer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace velmor {

namespace {

constexpr double kMinimumFrameInterval = 1.0 / 60;
// Refresh time stamps are sums of the period, so two refreshes exactly 1/60 s apart may differ by
// a rounding error; that must still count as 1/60 s (every second refresh at 120 Hz).
constexpr double kClockTolerance = 1e-6;

void traceLink(const char* state, double period)
{
    traceCloseEffect([&] {
        SwitcherCloseEffectEvent event;
        event.event = QStringLiteral("link");
        event.fields = {{QStringLiteral("state"), platform::Value(QString::fromLatin1(state))},
                        {QStringLiteral("period"), platform::Value(period)}};
        return event;
    });
}

} // namespace

SwitcherShatterDriver& SwitcherShatterDriver::shared() { return AppServices::current().shared<SwitcherShatterDriver>(); }

// `alive` holds a pointer to this driver and dies with it, so a queued block can tell from its
// weak reference whether the driver still exists.
SwitcherShatterDriver::SwitcherShatterDriver() : alive(std::make_shared<SwitcherShatterDriver*>(this)) {}

SwitcherShatterDriver::~SwitcherShatterDriver() = default;

bool SwitcherShatterDriver::ensureDisplayLink()
{
    if (displayLink) return true;
    std::optional<screens::Screen> screen = screens::mainScreen();
    if (!screen) {
        const std::vector<screens::Screen> all = screens::screens();
        if (!all.empty()) screen = all.front();
    }
    if (!screen) return false;
    const double fps = screen->maximumFramesPerSecond;
    displayLink = std::make_unique<dispatch::DisplayLink>(fps, [this](dispatch::Seconds) { displayLinkFired(); });
    // A rate below 1, zero included, counts as 60 Hz, so the period is always a usable divisor.
    nominalFramePeriod = fps < 1 ? 1.0 / 60 : 1.0 / fps;
    appLog(QStringLiteral("[关闭特效] 显示链接名义帧时长=%1ms（%2Hz）")
               .arg(std::lround(nominalFramePeriod * 1000))
               .arg(std::lround(1 / nominalFramePeriod)));
    traceLink("created", nominalFramePeriod);
    return true;
}

std::unique_ptr<dispatch::DisplayLink> SwitcherShatterDriver::takeIdleLink()
{
    // Waiters and renderers share the link, so it goes only when both lists are empty.
    if (!renderers.empty() || !vsyncWaiters.empty() || !displayLink) return nullptr;
    displayLink->invalidate();
    traceLink("invalidated", nominalFramePeriod);
    // The move leaves the member null, which makes the next ensureDisplayLink() create a new link.
    return std::move(displayLink);
}

bool SwitcherShatterDriver::runAfter(double delay, dispatch::Closure work)
{
    VELMOR_CHECK(!lock.isHeldByCurrentThread(), return false);
    std::lock_guard guard(lock);
    if (!ensureDisplayLink()) return false;
    // At 60 Hz a delay of 0.09 s is 5.4 periods and so 6 refreshes. The first refresh may come
    // right after this call, so a count of one could mean almost no wait.
    const int refreshes = std::max(int(std::ceil(delay / nominalFramePeriod)), 2);
    vsyncWaiters.push_back({refreshes, std::move(work)});
    return true;
}

bool SwitcherShatterDriver::registerRenderer(const std::shared_ptr<SwitcherShatterRenderer>& renderer)
{
    VELMOR_CHECK(!lock.isHeldByCurrentThread(), return false);
    std::lock_guard guard(lock);
    if (!ensureDisplayLink()) return false;
    if (std::find(renderers.begin(), renderers.end(), renderer) == renderers.end()) renderers.push_back(renderer);
    return true;
}

void SwitcherShatterDriver::remove(const SwitcherShatterRenderer* renderer)
{
    // A renderer's destruction calls this; one released under the lock would call it again.
    VELMOR_CHECK(!lock.isHeldByCurrentThread(), return);
    // Declared outside the locked block, so the renderers and the link are destroyed only after
    // unlocking.
    RendererList released;
    std::unique_ptr<dispatch::DisplayLink> idleLink;
    {
        std::lock_guard guard(lock);
        auto gone = std::stable_partition(renderers.begin(), renderers.end(),
                                          [&](const auto& r) { return r.get() != renderer; });
        std::move(gone, renderers.end(), std::back_inserter(released));
        renderers.erase(gone, renderers.end());
        idleLink = takeIdleLink();
    }
}

void SwitcherShatterDriver::displayLinkFired()
{
    VELMOR_CHECK(!lock.isHeldByCurrentThread(), return);
    std::vector<dispatch::Closure> works;
    RendererList frames;
    RendererList expired;
    // This too outlives the lock: if no frame is due, it may hold the last reference to a renderer
    // that another owner has just let go.
    RendererList copy;
    std::unique_ptr<dispatch::DisplayLink> idleLink;
    {
        std::lock_guard guard(lock);
        // Without a link both lists are empty: entries are added only once a link exists, and it
        // is dropped only when none are left.
        if (!displayLink) return;
        const double now = dispatch::uptime();

        for (auto it = vsyncWaiters.begin(); it != vsyncWaiters.end();) {
            // A waiter added with 2 becomes due on the second refresh after it; work due on the
            // same refresh keeps the order in which it was added.
            if (--it->remaining < 1) {
                works.push_back(std::move(it->work));
                it = vsyncWaiters.erase(it);
            } else {
                ++it;
            }
        }

        // Taken before the expired renderers leave the list, so that they are part of their last
        // frame. While a block is still queued no other is prepared: that block reads the clock
        // when it runs and so draws the current time.
        if (!mainBlockScheduled) copy = renderers;
        // Expired renderers leave the list here but are released only after unlocking.
        auto gone = std::stable_partition(renderers.begin(), renderers.end(), [&](const auto& r) {
            return now - r->startTime < r->animationDuration;
        });
        std::move(gone, renderers.end(), std::back_inserter(expired));
        renderers.erase(gone, renderers.end());

        idleLink = takeIdleLink();

        // An expired renderer has just left the list and no later refresh would draw it, so its
        // last frame does not wait for the interval.
        const bool due = !expired.empty() || now - lastDispatchTime >= kMinimumFrameInterval - kClockTolerance;
        if (!mainBlockScheduled && !copy.empty() && due) {
            mainBlockScheduled = true;
            lastDispatchTime = now;
            frames = std::move(copy);
        }
    }
    if (!works.empty()) {
        // The block owns the work and does not refer to the driver, so the work runs even if the
        // driver is gone by then.
        dispatch::main().async([works = std::move(works)] {
            for (const dispatch::Closure& work : works) work();
        });
    }
    if (!frames.empty()) {
        // The block shares ownership of its renderers, so one removed in the meantime still exists
        // when its turn comes.
        dispatch::main().async([weak = std::weak_ptr<SwitcherShatterDriver*>(alive), frames = std::move(frames)] {
            renderScheduledFrames(weak, frames);
        });
    }
}

void SwitcherShatterDriver::renderScheduledFrames(const std::weak_ptr<SwitcherShatterDriver*>& weak,
                                                  const RendererList& frames)
{
    // Cleared before drawing, so a refresh that comes during a slow frame can already queue the
    // next one. With the driver gone only this step is skipped; the frames are still drawn.
    if (auto driver = weak.lock()) {
        std::lock_guard guard((*driver)->lock);
        (*driver)->mainBlockScheduled = false;
    }
    // Read once, so all effects of this block show the same moment.
    const double t = dispatch::uptime();
    for (const auto& renderer : frames) {
        // The renderer clamps the time to its duration, so an expired one shows its end state.
        if (!renderer->isCancelled) renderer->renderFrame(float(t - renderer->startTime));
    }
}

SwitcherShatterDriver::Inspection SwitcherShatterDriver::inspect() const
{
    std::lock_guard guard(lock);
    Inspection out;
    out.displayLink = displayLink != nullptr;
    out.nominalFramePeriod = nominalFramePeriod;
    // These raw pointers keep nothing alive; a renderer may be gone once the lock is released.
    for (const auto& r : renderers) out.renderers.push_back(r.get());
    for (const Waiter& w : vsyncWaiters) out.vsyncWaiters.push_back(w.remaining);
    out.mainBlockScheduled = mainBlockScheduled;
    out.lastDispatchTime = lastDispatchTime;
    return out;
}

} // namespace velmor
