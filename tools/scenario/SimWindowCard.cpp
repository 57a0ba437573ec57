/*
 * Builds a window card from the simulated world: window state and app state are copied from the
 * desktop, and the description comes from a window server query.
 */
#include "scenario/SimWindowCard.h"

#include "platform/sim/Desktop.h"
#include "platform/windowserver/WindowServer.h"
#include "scenario/ScenarioContext.h"

namespace velmor::scenario {

AXWindowInfo simWindowCard(ScenarioContext& ctx, const sim::Window& window)
{
    AXWindowInfo card;
    card.windowID = window.wid;
    card.title = window.title;
    card.isMinimized = window.minimized;
    card.isFullscreen = window.fullScreen;
    card.owner.pid = window.pid;
    // Without a matching app the owner keeps its pid, and its other fields stay at their defaults.
    if (const std::optional<sim::App> app = ctx.desktop().app(window.pid)) {
        card.owner.bundleID = app->bundleId;
        card.owner.appName = app->name;
        card.owner.isHidden = app->hidden;
        card.isAppHidden = app->hidden;
    }
    // An absent or empty answer leaves the card without a description.
    if (auto list = windowserver::copyWindowInfo(windowserver::kCGWindowListOptionIncludingWindow, window.wid);
        list && !list->empty()) {
        card.cgWindowInfo = platform::SharedValueDict::of(list->front());
    }
    return card;
}

} // namespace velmor::scenario
