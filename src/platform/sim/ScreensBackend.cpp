/*
 * Answers screen questions from the simulated world. Each method reads inside withWorld and hands
 * back its result by value. The screen list and the main screen come from one conversion, so both
 * have the same coordinates.
 */
#include "platform/sim/ScreensBackend.h"

#include "platform/sim/Desktop.h"

namespace velmor::sim {

namespace {

std::vector<screens::Screen> screensOf(const World& world)
{
    std::vector<screens::Screen> out;
    if (world.displays.empty()) return out;
    // The first display is the primary, and its maxY serves for all: with a primary from 0 to 900,
    // a second display is flipped against 900 too, whatever its own height.
    const double primaryHeight = world.displays.front().frame.maxY();
    for (const Display& d : world.displays) {
        out.push_back({platform::flipToScreen(d.frame, primaryHeight), platform::flipToScreen(d.visibleFrame, primaryHeight),
                       d.scale, d.refreshRate, d.id});
    }
    return out;
}

} // namespace

std::vector<screens::Screen> ScreensBackend::screens()
{
    return desktop.withWorld([](const World& w) { return screensOf(w); });
}

std::optional<screens::Screen> ScreensBackend::mainScreen()
{
    return desktop.withWorld([](const World& w) -> std::optional<screens::Screen> {
        const auto all = screensOf(w);
        if (all.empty()) return std::nullopt;
        for (const screens::Screen& s : all)
            if (w.mainDisplayId == s.displayID) return s;
        // An id that matches no display falls back on the primary.
        return all.front();
    });
}

screens::Appearance ScreensBackend::effectiveAppearance()
{
    return desktop.withWorld([](const World& w) { return w.appearance; });
}

QColor ScreensBackend::accentColor()
{
    return desktop.withWorld([](const World& w) { return w.accentColor; });
}

screens::ScrollerStyle ScreensBackend::preferredScrollerStyle()
{
    return desktop.withWorld([](const World& w) { return w.scrollerStyle; });
}

} // namespace velmor::sim
