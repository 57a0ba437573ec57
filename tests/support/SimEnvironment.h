#pragma once
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"
#include "support/LogCapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmor::test {

// Creates the process's QApplication once (offscreen), for tests that build widgets or images.
void ensureQtApplication();

// Everything a test of the system runs on, built fresh per test and torn down in a safe order
// (members are destroyed in reverse): the virtual clock first so it goes last; a temporary world
// root; the notification centres and the in-memory defaults; the simulated desktop, installed; the
// log capture; and last the composition root, so services die before everything they use.
//
// A world built before the system under test starts is its state at launch: call settle() before
// creating the system, so the notifications those changes posted reach no one.
class SimEnvironment {
public:
    SimEnvironment();
    explicit SimEnvironment(sim::Desktop::Options options);
    ~SimEnvironment();
    SimEnvironment(const SimEnvironment&) = delete;
    SimEnvironment& operator=(const SimEnvironment&) = delete;

    dispatch::VirtualTimeEnvironment time;
    QTemporaryDir root;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains defaults;
    sim::Desktop sim;
    LogCapture log;
    AppServices services;

    // Runs what is due now, without moving the clock.
    void settle() { time.runUntilIdle(); }
    // Runs everything due within the next `seconds` of virtual time.
    void advance(double seconds) { time.fastForwardBy(seconds); }

    QStringList logLines() const { return log.lines(); }
    bool hasLog(const QString& text) const { return log.contains(text); }

private:
    static sim::Desktop::Options withRoot(sim::Desktop::Options options, const QTemporaryDir& root);
};

// The base of tests that run on the simulated desktop: `sim` scripts the world, `env` runs time.
class SimTest : public ::testing::Test {
protected:
    SimEnvironment env;
    sim::Desktop& sim = env.sim;
};

} // namespace velmor::test
