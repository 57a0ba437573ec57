// The tour's first picture: the demo world's displays, Spaces and windows as the simulation holds
// them, before anything of the system is on screen.

#include "platform/sim/Desktop.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "tour/WorldLayoutView.h"

namespace velmor::tour {

namespace {

WorldLayout layoutOf(const sim::Desktop& desktop)
{
    const std::optional<int32_t> frontmost = desktop.frontmostPid();
    return desktop.withWorld([&](const sim::World& w) {
        WorldLayout layout;
        for (const sim::Display& d : w.displays) {
            WorldLayout::Display display{d.id, d.frame, d.visibleFrame, {}};
            for (uint64_t id : d.spaces) {
                auto found = w.spaces.find(id);
                WorldLayout::Space space{id, found != w.spaces.end() && found->second.type == sim::kSpaceFullScreen,
                                         d.currentSpace == id, {}};
                for (const sim::Window& win : w.windows) {
                    if (win.closed || win.layer != 0) continue;
                    if (std::find(win.spaces.begin(), win.spaces.end(), id) == win.spaces.end()) continue;
                    const sim::App* app = w.liveApp(win.pid);
                    if (!app) continue;
                    space.windows.push_back({win.wid, win.pid, app->name, win.title, win.frame, win.minimized,
                                             app->hidden, win.fullScreen});
                }
                display.spaces.push_back(std::move(space));
            }
            layout.displays.push_back(std::move(display));
        }
        if (frontmost) {
            if (const sim::App* app = w.liveApp(*frontmost)) layout.frontmostApp = app->name;
        }
        return layout;
    });
}

const TourStepRegistrar worldStep(100, QStringLiteral("world"), [](TourContext& tour) {
    WorldLayoutView view(layoutOf(tour.desktop()));
    tour.saveScreenshot(view, QStringLiteral("world"));
});

} // namespace

} // namespace velmor::tour
