#include "switcher-views/SwitcherFramePacer.h"

#include "platform/screens/Screens.h"
#include "services/AppLog.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace velmor {

struct DisplayLinkTarget {
    std::function<void()> handler;

    void fire()
    {
        assert(dispatch::isMainThread());
        if (handler) handler();
    }
};

SwitcherFramePacer::SwitcherFramePacer() : anchor(std::make_shared<SwitcherFramePacer*>(this)) {}

SwitcherFramePacer::~SwitcherFramePacer() { stop(); }

void SwitcherFramePacer::start(int newInterval, std::function<void()> newTick)
{
    stop();
    interval = newInterval > 1 ? newInterval : 1;
    tick = std::move(newTick);
    stoppedCount = 0;

    std::optional<screens::Screen> screen = screens::mainScreen();
    if (!screen) {
        const std::vector<screens::Screen> all = screens::screens();
        if (!all.empty()) screen = all.front();
    }
    if (!screen) {
        appLog(QStringLiteral("[实时缩略图] DisplayLink 创建失败"));
        tick = nullptr;
        return;
    }

    auto target = std::make_shared<DisplayLinkTarget>();
    target->handler = [weak = std::weak_ptr<SwitcherFramePacer*>(anchor)] {
        if (const auto pacer = weak.lock()) (*pacer)->ticked();
    };
    linkTarget = target;
    lastTick = dispatch::uptime();
    link = std::make_unique<dispatch::DisplayLink>(screen->maximumFramesPerSecond, interval,
                                                   [weakTarget = std::weak_ptr<DisplayLinkTarget>(target)](dispatch::Seconds) {
                                                       if (const auto t = weakTarget.lock()) t->fire();
                                                   });
}

void SwitcherFramePacer::stop()
{
    if (link) {
        stoppedCount = frameCount();
        link->invalidate();
    }
    link.reset();
    linkTarget.reset();
    tick = nullptr;
}

int SwitcherFramePacer::frameCount() const
{
    if (!link) return stoppedCount;
    // The slack keeps a frame that is due now from counting as the one before it.
    const double frames = std::floor((dispatch::uptime() - lastTick) * link->framesPerSecond() + 1e-6);
    return std::clamp(int(frames), 0, interval - 1);
}

void SwitcherFramePacer::ticked()
{
    // On the link's grid: a tick that runs late (main was busy) counts the next frames from the
    // frame it belongs to.
    const double period = interval / link->framesPerSecond();
    lastTick += std::floor((dispatch::uptime() - lastTick) / period + 1e-6) * period;
    if (!tick) return;
    // A copy: the tick may stop or restart the pacer, which replaces `tick`.
    const std::function<void()> run = tick;
    run();
}

} // namespace velmor
