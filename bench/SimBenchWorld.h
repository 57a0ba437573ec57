#pragma once
// The simulated system a benchmark runs on: virtual time, a fresh root folder, the notification
// centres, the defaults in memory, the simulated desktop and the per-run services, made and torn
// down in that order.
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "model/AXWindowInfo.h"
#include "platform/sim/Desktop.h"
#include "platform/windowserver/Constants.h"
#include "services/AppServices.h"

#include <QTemporaryDir>

namespace velmor {

struct SimBenchWorld {
    dispatch::VirtualTimeEnvironment time;
    QTemporaryDir root;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains defaults;
    sim::Desktop desktop{sim::Desktop::Options{.root = root.path()}};
    AppServices services;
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

} // namespace velmor
