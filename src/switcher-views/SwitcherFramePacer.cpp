#include "switcher-views/SwitcherFramePacer.h"

#include "platform/screens/Screens.h"
#include "services/AppLog.h"

#include <cassert>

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
    frameCount = 0;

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
        if (const auto pacer = weak.lock()) (*pacer)->displayFrame();
    };
    linkTarget = target;
    link = std::make_unique<dispatch::DisplayLink>(screen->maximumFramesPerSecond,
                                                   [weakTarget = std::weak_ptr<DisplayLinkTarget>(target)](dispatch::Seconds) {
                                                       if (const auto t = weakTarget.lock()) t->fire();
                                                   });
}

void SwitcherFramePacer::stop()
{
    if (link) link->invalidate();
    link.reset();
    linkTarget.reset();
    tick = nullptr;
}

void SwitcherFramePacer::displayFrame()
{
    ++frameCount;
    if (frameCount < interval) return;
    frameCount = 0;
    if (!tick) return;
    // A copy: the tick may stop or restart the pacer, which replaces `tick`.
    const std::function<void()> run = tick;
    run();
}

} // namespace velmor
