#pragma once
// The world a fuzz target runs the system in, built once per process: the offscreen Qt application,
// the virtual clock, a temporary world root with the simulated desktop installed, in-memory
// defaults and the composition root. Inputs reach the real decoders through it as they would on a
// user's machine.

#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace velmor::fuzz {

class FuzzWorld {
public:
    // The process's world, created on first use and kept until exit.
    static FuzzWorld& shared();

    dispatch::VirtualTimeEnvironment time;
    QTemporaryDir root;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains defaults;
    sim::Desktop desktop;
    AppServices services;

    // Runs everything due now and everything it schedules within a minute of virtual time.
    void settle() { time.fastForwardBy(60); }

private:
    FuzzWorld();
};

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace velmor::fuzz
