/*
 * Takes a snapshot of the simulated desktop with layoutOf and paints it as rows of miniatures, one
 * row per display and one column per Space. The constructor fixes the widget's size from the
 * snapshot, and miniatureRect walks the same row heights to place each miniature, so the two
 * calculations must change together. paintEvent draws the header and captions and leaves the
 * content of each miniature to paintSpace. Nothing is read from the desktop after the snapshot, so
 * a view keeps showing the moment it was made from.
 */
#include "tour/WorldLayoutView.h"

#include "platform/sim/Desktop.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmor::tour {

namespace {

constexpr double kWorldMargin = 24;
constexpr double kHeader = 56;
constexpr double kCaption = 24;
constexpr double kMiniatureWidth = 560;
constexpr double kGap = 24;
constexpr double kListLine = 18;
constexpr double kTitleBar = 16; // pixels, so a title stays readable at any scale

// Unsigned arithmetic keeps the hue within 0 to 359 even for a negative pid. Pid 501 gives 68637 %
// 360 = 237.
QColor appColor(int32_t pid)
{
    // A stable hue per app, spread around the wheel.
    const int hue = static_cast<int>((static_cast<uint32_t>(pid) * 137u) % 360u);
    return QColor::fromHsv(hue, 110, 215);
}

// Starts at 1 so that a layout with no displays or Spaces still gets the width of one miniature.
int maxSpaces(const WorldLayout& layout)
{
    size_t n = 1;
    for (const auto& d : layout.displays) n = std::max(n, d.spaces.size());
    return static_cast<int>(n);
}

// Takes the largest count of a single Space, not the sum, because the lists stand side by side
// under their miniatures and the longest one sets the row's height.
size_t minimizedCount(const WorldLayout::Display& display)
{
    size_t n = 0;
    for (const auto& s : display.spaces) {
        n = std::max(n, static_cast<size_t>(std::count_if(s.windows.begin(), s.windows.end(),
                                                          [](const auto& w) { return w.minimized; })));
    }
    return n;
}

} // namespace

WorldLayoutView::WorldLayoutView(WorldLayout world, QWidget* parent) : QWidget(parent), layout(std::move(world))
{
    double height = kHeader;
    for (const auto& d : layout.displays) {
        // A 1440 by 900 display is drawn 560 by 350; with two minimized windows in its fullest
        // Space, its row takes 24 + 350 + 36 + 24 = 434.
        height += kCaption + d.frame.height * scale() + static_cast<double>(minimizedCount(d)) * kListLine + kGap;
    }
    // Leaves room for the "no display" line that paintEvent draws 30 below the header.
    if (layout.displays.empty()) height += 60;
    // Each column brings a gap with it, and the last one is taken off again: two Spaces give 48 +
    // 2 * 584 - 24 = 1192.
    const double width = 2 * kWorldMargin + maxSpaces(layout) * (kMiniatureWidth + kGap) - kGap;
    setFixedSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height + kWorldMargin)));
}

// One scale serves all displays, so their relative sizes stay true and the widest fills the
// miniature width. Starting from 1 avoids a division by zero when there are no displays.
double WorldLayoutView::scale() const
{
    double widest = 1;
    for (const auto& d : layout.displays) widest = std::max(widest, d.frame.width);
    return kMiniatureWidth / widest;
}

int WorldLayoutView::miniatureCount() const
{
    int n = 0;
    for (const auto& d : layout.displays) n += static_cast<int>(d.spaces.size());
    return n;
}

// Subtracts each display's Spaces from the index until it falls inside a row. With displays of two
// and three Spaces, index 3 becomes 1 in the second row, at x = 24 + 584 = 608. An index past the
// last Space gives an empty rectangle.
QRectF WorldLayoutView::miniatureRect(int index) const
{
    double y = kHeader;
    for (const auto& d : layout.displays) {
        const int count = static_cast<int>(d.spaces.size());
        if (index < count) {
            const double x = kWorldMargin + index * (kMiniatureWidth + kGap);
            return {x, y + kCaption, d.frame.width * scale(), d.frame.height * scale()};
        }
        index -= count;
        // Must equal the row height the constructor adds up, or the lower rows drift out of the
        // widget. A display without Spaces still takes up its row.
        y += kCaption + d.frame.height * scale() + static_cast<double>(minimizedCount(d)) * kListLine + kGap;
    }
    return {};
}

void WorldLayoutView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0x1e, 0x1f, 0x24));

    QFont titleFont = font();
    titleFont.setPointSizeF(15);
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(QColor(0xf2, 0xf2, 0xf5));
    painter.drawText(QPointF(kWorldMargin, 32), QStringLiteral("Velmor · simulated desktop"));
    QFont small = font();
    small.setPointSizeF(9.5);
    painter.setFont(small);
    painter.setPen(QColor(0xa0, 0xa4, 0xae));
    painter.drawText(QPointF(kWorldMargin, 48), layout.frontmostApp.isEmpty()
                                               ? QStringLiteral("no frontmost app")
                                               : QStringLiteral("frontmost app: %1").arg(layout.frontmostApp));

    if (layout.displays.empty()) {
        painter.drawText(QPointF(kWorldMargin, kHeader + 30), QStringLiteral("no display"));
        return;
    }
    // Runs on across displays, in the order miniatureRect counts, while the number in the caption
    // starts again at 1 for each display.
    int index = 0;
    for (const auto& display : layout.displays) {
        int number = 1;
        for (const auto& space : display.spaces) {
            const QRectF area = miniatureRect(index++);
            painter.setFont(small);
            painter.setPen(space.current ? QColor(0xff, 0xff, 0xff) : QColor(0xa0, 0xa4, 0xae));
            QString caption = QStringLiteral("Display %1 · Space %2 (id %3)").arg(display.id).arg(number++).arg(space.id);
            if (space.fullScreen) caption += QStringLiteral(" · full screen");
            if (space.current) caption += QStringLiteral(" · current");
            painter.drawText(QPointF(area.left(), area.top() - 8), caption);
            paintSpace(painter, display, space, area);
        }
    }
}

void WorldLayoutView::paintSpace(QPainter& painter, const WorldLayout::Display& display, const WorldLayout::Space& space,
                                 const QRectF& area) const
{
    const double s = scale();
    // Subtracting the display's origin makes positions local to the miniature: at scale 0.5, a
    // window at x 1540 on a display starting at 1440 is drawn 50 from the left edge.
    auto toView = [&](const platform::ServerRect& r) {
        return QRectF(area.left() + (r.x - display.frame.x) * s, area.top() + (r.y - display.frame.y) * s, r.width * s,
                      r.height * s);
    };

    // The desktop, with the menu bar above the visible frame.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3a, 0x4a, 0x66));
    painter.drawRoundedRect(area, 4, 4);
    const QRectF visible = toView(display.visibleFrame);
    painter.setBrush(QColor(0xff, 0xff, 0xff, 40));
    // The strip has no height when the visible frame starts at or above the display's top.
    painter.drawRect(QRectF(area.left(), area.top(), area.width(), std::max(0.0, visible.top() - area.top())));

    painter.save();
    // Windows reaching past the display are cut at the miniature's edge. The clip has to be gone
    // before the minimized list, which lies below this area.
    painter.setClipRect(area);
    QFont label = font();
    label.setPointSizeF(8);
    painter.setFont(label);
    // Back to front, so the front window ends on top.
    for (auto it = space.windows.rbegin(); it != space.windows.rend(); ++it) {
        const auto& w = *it;
        if (w.minimized) continue;
        const QRectF frame = toView(w.frame);
        QColor fill = appColor(w.pid);
        // The title bar's colour is derived from this fill, so it becomes translucent along with
        // the window.
        if (w.appHidden) fill.setAlpha(70);
        painter.setPen(QPen(QColor(0, 0, 0, 120), 1, w.appHidden ? Qt::DashLine : Qt::SolidLine));
        painter.setBrush(fill);
        painter.drawRoundedRect(frame, 3, 3);
        // A window drawn lower than 16 pixels gets a bar of its own height, so the bar does not
        // stick out below it.
        const QRectF bar(frame.left(), frame.top(), frame.width(), std::min(frame.height(), kTitleBar));
        painter.setBrush(fill.darker(125));
        painter.drawRoundedRect(bar, 3, 3);
        painter.setPen(QColor(0x10, 0x10, 0x14));
        const QString text = QStringLiteral("%1 — %2 (%3)%4")
                                 .arg(w.appName, w.title)
                                 .arg(w.wid)
                                 .arg(w.appHidden ? QStringLiteral(" hidden") : QString());
        // The text is inset by 4 on both sides, which is why it is elided to the bar's width less
        // 8.
        painter.drawText(bar.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(label).elidedText(text, Qt::ElideRight, bar.width() - 8));
    }
    painter.restore();

    // Drawn after the windows so that they cannot cover the outline marking the current Space.
    painter.setPen(space.current ? QPen(QColor(0x5a, 0xa9, 0xff), 2.5) : QPen(QColor(0x55, 0x58, 0x62), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area, 4, 4);

    // Minimized windows, listed under the miniature as the Dock would hold them.
    QFont list = font();
    list.setPointSizeF(8.5);
    painter.setFont(list);
    // The first baseline is 14 below the miniature and the rest follow at 18, within the space
    // minimizedCount reserves in the row.
    double y = area.bottom() + kListLine - 4;
    for (const auto& w : space.windows) {
        if (!w.minimized) continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(appColor(w.pid));
        painter.drawRect(QRectF(area.left(), y - 9, 10, 8));
        painter.setPen(QColor(0xc8, 0xcb, 0xd2));
        painter.drawText(QPointF(area.left() + 16, y),
                         QStringLiteral("%1 — %2 (%3) minimized").arg(w.appName, w.title).arg(w.wid));
        y += kListLine;
    }
}

WorldLayout WorldLayoutView::layoutOf(const sim::Desktop& desktop)
{
    const std::optional<int32_t> frontmost = desktop.frontmostPid();
    return desktop.withWorld([&](const sim::World& w) {
        WorldLayout layout;
        for (const sim::Display& d : w.displays) {
            WorldLayout::Display display{d.id, d.frame, d.visibleFrame, {}};
            for (uint64_t id : d.spaces) {
                auto found = w.spaces.find(id);
                // An id missing from the world's Spaces still gets a miniature, as an ordinary
                // Space that is not full screen.
                WorldLayout::Space space{id, found != w.spaces.end() && found->second.type == sim::kSpaceFullScreen,
                                         d.currentSpace == id, {}};
                // The world's window order is kept as it is; paintSpace relies on it being front
                // to back. A window that belongs to several Spaces is listed in each of them.
                for (const sim::Window& win : w.windows) {
                    if (win.closed || win.layer != 0) continue;
                    if (std::find(win.spaces.begin(), win.spaces.end(), id) == win.spaces.end()) continue;
                    // A window whose process has no live app is left out, as there is no name or
                    // hidden state to show for it.
                    const sim::App* app = w.liveApp(win.pid);
                    if (!app) continue;
                    // Filled by position, so the values must follow the field order of
                    // WorldLayout::Window; the three flags at the end could be swapped without a
                    // compile error.
                    space.windows.push_back({win.wid, win.pid, app->name, win.title, win.frame, win.minimized,
                                             app->hidden, win.fullScreen});
                }
                display.spaces.push_back(std::move(space));
            }
            layout.displays.push_back(std::move(display));
        }
        if (frontmost) {
            // Without a live front app the name stays empty, which paintEvent shows as "no
            // frontmost app".
            if (const sim::App* app = w.liveApp(*frontmost)) layout.frontmostApp = app->name;
        }
        return layout;
    });
}

} // namespace velmor::tour
