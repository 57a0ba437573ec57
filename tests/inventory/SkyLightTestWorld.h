#pragma once
#include "inventory/SkyLight.h"
#include "inventory/SkyLightState.h"
#include "support/SimEnvironment.h"

#include <QStringList>

namespace velmor::test {

// The desktop most window-server layer tests run on: one display with Spaces 11 (current), 12 and a
// full-screen Space 13; Mail (501) with 101 on 11, 102 on 12, 103 alone on 13; Notes (502) with 201
// on 11.
class SkyLightTest : public SimTest {
protected:
    void SetUp() override
    {
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}})
            .addSpace({.id = 11, .display = 1})
            .addSpace({.id = 12, .display = 1})
            .addSpace({.id = 13, .display = 1, .type = sim::kSpaceFullScreen});
        sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"),
                       .frontmost = true});
        sim.launchApp({.pid = 502, .bundleId = QStringLiteral("com.example.notes"), .name = QStringLiteral("Notes")});
        sim.openWindow({.wid = 101, .pid = 501, .title = QStringLiteral("Inbox"), .spaces = {11}})
            .openWindow({.wid = 102, .pid = 501, .title = QStringLiteral("Archive"), .spaces = {12}})
            .openWindow({.wid = 103, .pid = 501, .title = QStringLiteral("Film"), .spaces = {13}})
            .openWindow({.wid = 201, .pid = 502, .title = QStringLiteral("Notes"), .spaces = {11}});
        env.settle();
    }

    // Runs fn with the layer's tables, under its lock.
    template <class F>
    auto withTables(F&& fn)
    {
        SkyLightState& s = SkyLight::state();
        auto guard = s.guard();
        return fn(s);
    }

    // Runs fn as a job of the queue and lets it finish.
    template <class F>
    void runOn(const dispatch::Queue& queue, F fn)
    {
        queue.async(std::move(fn));
        env.settle();
    }

    // Calls of one kind the desktop answered; reads count only while traced (sim.recorder().setTraceReads).
    int callCount(const QString& service, const QString& call) { return sim.recorder().count(service, call); }

    uint64_t elementIdOf(uint32_t wid) const { return env.sim.window(wid)->elementId; }
};

} // namespace velmor::test
