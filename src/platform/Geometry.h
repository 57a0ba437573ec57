#pragma once
#include <algorithm>
#include <cmath>

namespace velmor::platform {

// Two coordinate conventions meet in this system. Screen coordinates (our own panels and windows,
// screen frames, the mouse location) are y-up from the primary screen's lower-left corner; server
// coordinates (window-server bounds, accessibility positions, tap locations) are y-down from the
// primary screen's top-left corner. Distinct types make mixing them a compile error; convert with
// screens::toServer() / screens::toScreen().
struct ScreenSpace {};
struct ServerSpace {};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

template <class Space>
struct BasicPoint {
    double x = 0;
    double y = 0;
    bool operator==(const BasicPoint&) const = default;
};

template <class Space>
struct BasicRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const BasicRect&) const = default;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    Size size() const { return {width, height}; }
    BasicPoint<Space> origin() const { return {x, y}; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(BasicPoint<Space> p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    bool intersects(const BasicRect& o) const
    {
        return !isEmpty() && !o.isEmpty() && x < o.maxX() && o.x < maxX() && y < o.maxY() && o.y < maxY();
    }
    BasicRect intersected(const BasicRect& o) const
    {
        const double nx = std::max(x, o.x), ny = std::max(y, o.y);
        const double nw = std::min(maxX(), o.maxX()) - nx, nh = std::min(maxY(), o.maxY()) - ny;
        if (nw <= 0 || nh <= 0) return {};
        return {nx, ny, nw, nh};
    }
    BasicRect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
};

using ScreenPoint = BasicPoint<ScreenSpace>;
using ServerPoint = BasicPoint<ServerSpace>;
using ScreenRect = BasicRect<ScreenSpace>;
using ServerRect = BasicRect<ServerSpace>;

// The flip between the two conventions; primaryMaxY is the primary screen's height (0 without screens).
inline ServerRect flipToServer(const ScreenRect& r, double primaryMaxY)
{
    return {r.x, primaryMaxY - (r.y + r.height), r.width, r.height};
}
inline ScreenRect flipToScreen(const ServerRect& r, double primaryMaxY)
{
    return {r.x, primaryMaxY - (r.y + r.height), r.width, r.height};
}
inline ServerPoint flipToServer(ScreenPoint p, double primaryMaxY) { return {p.x, primaryMaxY - p.y}; }
inline ScreenPoint flipToScreen(ServerPoint p, double primaryMaxY) { return {p.x, primaryMaxY - p.y}; }

} // namespace velmor::platform
