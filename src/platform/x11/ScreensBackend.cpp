#include "platform/x11/ScreensBackend.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace velmor::x11 {

namespace {

// Qt's screens, the primary first, each with its place in that list.
std::vector<QScreen*> orderedScreens()
{
    std::vector<QScreen*> out;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return out;
    out.push_back(primary);
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary) out.push_back(s);
    return out;
}

screens::Screen screenOf(const QScreen& s, const QRect& primary, uint32_t number)
{
    // Server coordinates start at the primary's top-left corner; screen coordinates flip them.
    auto convert = [&](const QRect& r) {
        return platform::flipToScreen(platform::ServerRect{double(r.x() - primary.x()), double(r.y() - primary.y()),
                                                           double(r.width()), double(r.height())},
                                      double(primary.height()));
    };
    screens::Screen out;
    out.frame = convert(s.geometry());
    out.visibleFrame = convert(s.availableGeometry());
    out.backingScaleFactor = s.devicePixelRatio();
    out.maximumFramesPerSecond = s.refreshRate() > 0 ? s.refreshRate() : 60;
    out.displayID = number;
    return out;
}

} // namespace

std::vector<screens::Screen> ScreensBackend::screens()
{
    std::vector<screens::Screen> out;
    const auto all = orderedScreens();
    if (all.empty()) return out;
    const QRect primary = all.front()->geometry();
    for (size_t i = 0; i < all.size(); ++i) out.push_back(screenOf(*all[i], primary, uint32_t(i + 1)));
    return out;
}

std::optional<screens::Screen> ScreensBackend::mainScreen()
{
    const auto all = orderedScreens();
    if (all.empty()) return std::nullopt;
    QScreen* main = all.front();
    if (QWindow* key = QGuiApplication::focusWindow(); key && key->screen()) main = key->screen();
    const auto it = std::find(all.begin(), all.end(), main);
    return screenOf(*main, all.front()->geometry(), uint32_t(it - all.begin()) + 1);
}

} // namespace velmor::x11
