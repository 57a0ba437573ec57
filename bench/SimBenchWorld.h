#pragma once
// The simulated system a benchmark runs on: virtual time, a fresh root folder, the notification
// centres, the defaults in memory, the simulated desktop and the per-run services, made and torn
// down in that order.
#include "model/AXWindowInfo.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "platform/windowserver/Constants.h"
#include "services/AppServices.h"

#include <QTemporaryDir>

#include <vector>

namespace velmor {

struct SimBenchWorld {
    dispatch::VirtualTimeEnvironment time;
    QTemporaryDir root;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains defaults;
    sim::Desktop desktop{sim::Desktop::Options{.root = root.path()}};
    AppServices services;

    // `count` windows 1000… of one app ("Mail", `pid`) of `width` × `height` on a 1920 × 1080
    // display, the desktop installed quietly and settled; their cards in window order.
    std::vector<AXWindowInfo> openOneAppWindows(int32_t pid, int count, double width, double height);
};

// A card as the window server lists window `wid` of `pid`: its number and its bounds at the origin.
inline AXWindowInfo benchCard(uint32_t wid, int32_t pid, double width, double height)
{
    AXWindowInfo c;
    c.windowID = wid;
    c.title = QStringLiteral("W%1").arg(wid);
    c.owner.pid = pid;
    c.cgWindowInfo = platform::ValueDict{
        {windowserver::kCGWindowNumber, platform::Value(static_cast<long long>(wid))},
        {windowserver::kCGWindowBounds,
         platform::Value(platform::ValueDict{{windowserver::kCGWindowBoundsX, platform::Value(0.0)},
                                             {windowserver::kCGWindowBoundsY, platform::Value(0.0)},
                                             {windowserver::kCGWindowBoundsWidth, platform::Value(width)},
                                             {windowserver::kCGWindowBoundsHeight, platform::Value(height)}})}};
    return c;
}

inline std::vector<AXWindowInfo> SimBenchWorld::openOneAppWindows(int32_t pid, int count, double width, double height)
{
    desktop.setQuiet(true);
    desktop.addDisplay({.id = 1, .frame = {0, 0, 1920, 1080}});
    desktop.launchApp({.pid = pid, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
    std::vector<AXWindowInfo> cards;
    for (int i = 0; i < count; ++i) {
        const uint32_t wid = uint32_t(1000 + i);
        desktop.openWindow({.wid = wid, .pid = pid, .title = QStringLiteral("W%1").arg(wid), .frame = {0, 0, width, height}});
        cards.push_back(benchCard(wid, pid, width, height));
    }
    desktop.setQuiet(false);
    desktop.install();
    desktop.recorder().setKeepsEntries(false);
    time.runUntilIdle();
    return cards;
}

} // namespace velmor
