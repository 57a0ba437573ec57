#pragma once
// The simulated system a benchmark runs on: virtual time, a fresh root folder, the notification
// centres, the defaults in memory, the simulated desktop and the per-run services, made and torn
// down in that order.
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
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

} // namespace velmor
