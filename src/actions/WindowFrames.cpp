/*
 * Reads and writes the frames of other apps' windows through Accessibility, and finds the screen a
 * frame lies on. axWindowFrame joins two attribute reads into one rectangle, while each write
 * builds a value and hands it to writeFrameValue, which holds the shared failure logging. The
 * screen lookup first flips the Accessibility rectangle with primaryScreenMaxY, because screen
 * frames count y upwards. Nothing is kept between calls, so every lookup asks for the screens
 * afresh.
 */
#include "actions/WindowFrames.h"

#include "platform/ax/Accessibility.h"
#include "platform/screens/Screens.h"
#include "services/AppLog.h"

#include <cmath>

namespace velmor {

namespace {

ax::Status writeFrameValue(const ax::Element& element, uint32_t wid, const QString& attribute,
                           const std::optional<platform::Value>& value)
{
    if (!value) {
        appLog(QStringLiteral("[AppWindowSwitcher] %1 值构造失败 wid=%2").arg(attribute).arg(wid));
        return ax::kAXErrorFailure;
    }
    const ax::Status status = ax::setAttribute(element, attribute, *value);
    if (status != ax::kAXErrorSuccess)
        appLog(QStringLiteral("[AppWindowSwitcher] %1 写入失败 status=%2 wid=%3").arg(attribute).arg(status).arg(wid));
    return status;
}

} // namespace

std::optional<platform::ServerRect> axWindowFrame(const ax::Element& element)
{
    const ax::AttributeResult position = ax::copyAttribute(element, ax::kAXPositionAttribute);
    const ax::AttributeResult size = ax::copyAttribute(element, ax::kAXSizeAttribute);
    if (!position.ok() || !size.ok()) return std::nullopt;
    // A successful read can still carry a value of another type, so both are unwrapped before use.
    const std::optional<platform::ServerPoint> origin = position.value.asPoint();
    const std::optional<platform::Size> extent = size.value.asSize();
    if (!origin || !extent) return std::nullopt;
    return platform::ServerRect{origin->x, origin->y, extent->width, extent->height};
}

ax::Status writeWindowSize(const ax::Element& element, uint32_t wid, platform::Size size)
{
    return writeFrameValue(element, wid, ax::kAXSizeAttribute, ax::valueCreate(size));
}

ax::Status writeWindowPosition(const ax::Element& element, uint32_t wid, platform::ServerPoint position)
{
    return writeFrameValue(element, wid, ax::kAXPositionAttribute, ax::valueCreate(position));
}

double primaryScreenMaxY()
{
    const std::vector<screens::Screen> all = screens::screens();
    if (!all.empty()) return all.front().frame.maxY();
    if (const std::optional<screens::Screen> main = screens::mainScreen()) return main->frame.maxY();
    return 0;
}

std::optional<screens::Screen> screenForAXFrame(const platform::ServerRect& frame)
{
    // The bottom edge becomes the origin: with a primary maxY of 900, a frame at y 100 with height
    // 300 has maxY 400, so its y here is 500 and its centre lies at 650.
    const platform::ScreenRect cocoa{frame.x, primaryScreenMaxY() - frame.maxY(), frame.width, frame.height};
    const platform::ScreenPoint centre{cocoa.x + cocoa.width / 2, cocoa.y + cocoa.height / 2};
    const std::vector<screens::Screen> all = screens::screens();
    for (const screens::Screen& screen : all)
        if (screen.frame.contains(centre)) return screen;
    if (std::optional<screens::Screen> main = screens::mainScreen()) return main;
    if (!all.empty()) return all.front();
    return std::nullopt;
}

bool isFrameVisiblyDifferent(const platform::ServerRect& a, const platform::ServerRect& b)
{
    // A difference of exactly 2 counts as unchanged: x going from 100 to 102 answers false, to
    // 102.5 true.
    return std::abs(a.x - b.x) > 2.0 || std::abs(a.y - b.y) > 2.0 || std::abs(a.width - b.width) > 2.0 ||
           std::abs(a.height - b.height) > 2.0;
}

} // namespace velmor
