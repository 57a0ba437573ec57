#pragma once
#include "SkyLightTestWorld.h"

#include "platform/ax/Accessibility.h"
#include "platform/windowserver/WindowServer.h"

namespace velmor::test {

// The window-server layer's desktop (SkyLightTestWorld.h) with what the verdict, residue, zombie and
// inventory tests ask of it: element handles, the clock, and the layer's tables.
class InventoryTest : public SkyLightTest {
protected:
    // A handle of the window's element as it is now; it goes stale when the window closes or its
    // element is replaced.
    ax::Element elementOf(uint32_t wid)
    {
        const int32_t pid = sim.window(wid)->pid;
        return *ax::createWithRemoteToken(ax::remoteToken(pid, elementIdOf(wid)));
    }
    SkyLight::ElementMap elementsOf(std::initializer_list<uint32_t> wids)
    {
        SkyLight::ElementMap out;
        for (uint32_t wid : wids) out.emplace(wid, elementOf(wid));
        return out;
    }

    double now() const { return dispatch::uptime(); }
    // Moves the clock to `seconds` after `start`.
    void advanceTo(double start, double seconds) { env.advance(start + seconds - now()); }

    // The window-server list without any window: everything counts as absent.
    void emptyWindowList(bool once = false)
    {
        sim.faults().add({.service = "windowserver", .call = "copyWindowInfo", .detail = "all",
                          .answer = sim::FaultAnswer::of(platform::ValueArray{}), .once = once});
    }
    // The single-window query answers with one entry, once.
    void listAloneOnce(uint32_t wid)
    {
        sim.faults().add({.service = "windowserver", .call = "copyWindowInfo", .detail = "includingWindow",
                          .wid = wid,
                          .answer = sim::FaultAnswer::of(platform::ValueArray{platform::ValueDict{
                              {windowserver::kCGWindowNumber, platform::Value(wid)}}}),
                          .once = true});
    }

    void registerWindow(int32_t pid, uint32_t wid)
    {
        withTables([&](SkyLightState& s) { s.registeredWindows[pid].insert(wid); });
    }
    bool isRegistered(int32_t pid, uint32_t wid)
    {
        return withTables([&](SkyLightState& s) { return s.registeredWindows[pid].count(wid) > 0; });
    }
    bool isBlacklisted(int32_t pid, uint32_t wid)
    {
        return withTables([&](SkyLightState&) { return SkyLight::isBlacklisted(pid, wid); });
    }
    // The window's entry in one of the per-process clocks, if any.
    std::optional<double> clockOf(SkyLightState::PerPid<SkyLightState::WidTimes> SkyLightState::*table, int32_t pid,
                                  uint32_t wid)
    {
        return withTables([&](SkyLightState& s) -> std::optional<double> {
            auto byPid = (s.*table).find(pid);
            if (byPid == (s.*table).end()) return std::nullopt;
            auto it = byPid->second.find(wid);
            return it == byPid->second.end() ? std::nullopt : std::optional<double>(it->second);
        });
    }

    QStringList logMatching(const QString& text) const { return env.log.matching(text); }
};

} // namespace velmor::test
