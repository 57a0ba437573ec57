/*
 * Builds the simulated desktop on which the window monitor's tests run and records what the
 * monitor publishes. SetUp lays out the display, Spaces, apps and windows; a test then calls
 * startMonitor, installs receivers with listen if it needs them, changes the world through sim and
 * settles the environment before checking. Published changes pass through those receivers into
 * heard as plain values that can be compared and printed. The monitor is reached through its
 * shared instance, so hooks and filters set by one helper are still in place for later calls in
 * the test.
 */
#pragma once
#include "inventory/AppWindowMonitor.h"
#include "inventory/SkyLight.h"
#include "inventory/SkyLightState.h"
#include "platform/workspace/Workspace.h"
#include "support/SimEnvironment.h"
#include "thumbnails/AXWindowReaders.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velmor {

inline const char* kindName(AppWindowChange::Kind kind)
{
    switch (kind) {
    case AppWindowChange::Kind::created: return "created";
    case AppWindowChange::Kind::destroyed: return "destroyed";
    case AppWindowChange::Kind::minimized: return "minimized";
    case AppWindowChange::Kind::unminimized: return "unminimized";
    }
    // Reached only by a value outside the four kinds. Leaving out a default case lets compilers
    // warn when a new kind is not handled above.
    return "?";
}

// GoogleTest finds PrintTo by argument-dependent lookup, so it stands in velmor beside the change
// type and not in the test namespace.
inline void PrintTo(const AppWindowChange& c, std::ostream* os)
{
    *os << kindName(c.kind) << " pid=" << c.app.processIdentifier() << " wid=" << c.windowID;
}

namespace test {

// One published change as a receiver heard it.
struct Heard {
    std::string to; // "onChange" or "onWindowCreatedBackground"
    std::string kind;
    int32_t pid = 0;
    uint32_t wid = 0;
    // Compares all four fields, so an expected vector checks receiver, kind, app and window, and
    // also the order of arrival.
    bool operator==(const Heard&) const = default;
};

inline void PrintTo(const Heard& h, std::ostream* os)
{
    *os << h.to << ":" << h.kind << " pid=" << h.pid << " wid=" << h.wid;
}

// The desktop the window monitor's tests run on: one display with Spaces 11 (current) and 12; Mail
// (501, watched) with 101 "Inbox" in front of 102 "Drafts" on 11 and 103 "Archive" on 12; Notes (502,
// watched) with 201 on 11; Music (503, not watched) with 301 on 11.
class AppWindowMonitorTest : public SimTest {
protected:
    static constexpr int32_t kMail = 501;
    static constexpr int32_t kNotes = 502;
    static constexpr int32_t kMusic = 503;

    void SetUp() override
    {
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}})
            .addSpace({.id = 11, .display = 1})
            .addSpace({.id = 12, .display = 1});
        sim.launchApp({.pid = kMail, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"),
                       .frontmost = true});
        sim.launchApp({.pid = kNotes, .bundleId = QStringLiteral("com.example.notes"), .name = QStringLiteral("Notes")});
        sim.launchApp({.pid = kMusic, .bundleId = QStringLiteral("com.example.music"), .name = QStringLiteral("Music")});
        // The app lists its windows front to back: Inbox (opened last) first.
        sim.openWindow({.wid = 102, .pid = kMail, .title = QStringLiteral("Drafts"), .spaces = {11}})
            .openWindow({.wid = 101, .pid = kMail, .title = QStringLiteral("Inbox"), .spaces = {11}})
            .openWindow({.wid = 103, .pid = kMail, .title = QStringLiteral("Archive"), .spaces = {12}})
            .openWindow({.wid = 201, .pid = kNotes, .title = QStringLiteral("Notes"), .spaces = {11}})
            .openWindow({.wid = 301, .pid = kMusic, .title = QStringLiteral("Music"), .spaces = {11}});
        env.settle();
    }

    AppWindowMonitor& monitor() { return AppWindowMonitor::shared(); }

    static QStringList watchedApps() { return {QStringLiteral("com.example.mail"), QStringLiteral("com.example.notes")}; }

    void startMonitor(const QStringList& bundleIDs = watchedApps())
    {
        // Set before start, because start already reads the windows of running apps.
        monitor().setIsSwitchableWindow(axIsStandardWindow);
        monitor().start(bundleIDs);
        env.settle();
    }

    workspace::RunningApplication app(int32_t pid)
    {
        auto running = workspace::runningApplication(pid);
        return running ? *running : workspace::RunningApplication(pid, 0);
    }

    std::vector<uint32_t> cached(int32_t pid) { return monitor().orderedWindowIDs(app(pid)); }

    // Installs both receivers of published changes, as a panel session and the start-up do.
    void listen(bool panelOpen = true)
    {
        if (panelOpen) {
            monitor().onChange = [this](const AppWindowChange& c) { heard.push_back(entry("onChange", c)); };
        }
        monitor().onWindowCreatedBackground = [this](const AppWindowChange& c) {
            heard.push_back(entry("onWindowCreatedBackground", c));
        };
    }

    static Heard entry(const char* to, const AppWindowChange& c)
    {
        // Keeps only comparable values: Mail's new window 105 heard by onChange becomes
        // {"onChange", "created", 501, 105}.
        return {to, kindName(c.kind), c.app.processIdentifier(), c.windowID};
    }

    bool blacklisted(int32_t pid, uint32_t wid)
    {
        SkyLightState& s = SkyLight::state();
        // Held until the function returns, so the iterator stays valid during the lookup. Using
        // find avoids adding an empty entry for an unknown pid.
        auto guard = s.guard();
        auto it = s.closeBlacklist.find(pid);
        return it != s.closeBlacklist.end() && it->second.count(wid) > 0;
    }

    int callCount(const QString& service, const QString& call) { return sim.recorder().count(service, call); }

    std::vector<Heard> heard;
};

} // namespace test
} // namespace velmor
