/*
 * Sets up a simulated desktop with three apps on two displays and records how the all-apps
 * switcher takes stock of it. The constructor builds the desktop and lets it settle before it adds
 * the trace callbacks and starts the window monitor, so the building itself leaves no records. A
 * test then drives one inventory run through aggregate and reads the returned cards, while the
 * callbacks fill entries and runs on the side. The windows' opening order matters, since it
 * decides their stacking.
 */
#pragma once
#include "inventory/AppWindowMonitor.h"
#include "inventory/SkyLight.h"
#include "inventory/SkyLightState.h"
#include "model/AXWindowInfo.h"
#include "platform/defaults/Defaults.h"
#include "platform/workspace/Workspace.h"
#include "services/EntryTrace.h"
#include "support/SimEnvironment.h"
#include "switcher/AllAppsAggregator.h"
#include "switcher/AppWindowSwitcher.h"
#include "thumbnails/AXWindowReaders.h"

#include <gtest/gtest.h>

namespace velmor::test {

// The all-apps desktop: display 1 with Spaces 11 (current) and 12, display 2 showing the full-screen
// Space 14. Mail (501, watched by the monitor) has 102 "Drafts" and 101 "Inbox — Mail" on 11 and 103
// "Archive" on 12; Notes (502) has 201 "Notes" on 11 and 203 "Ideas" on 12; Terminal (503) has 301
// "zsh" on 11. Stacking, front to back: 301, 201, 101, 102. Notes and Terminal are not watched. Every
// run's record and the entry points reached are collected.
class AllAppsTest : public SimTest {
protected:
    static constexpr int32_t kMail = 501;
    static constexpr int32_t kNotes = 502;
    static constexpr int32_t kTerminal = 503;
    static inline const QString mailID = QStringLiteral("com.example.mail");
    static inline const QString notesID = QStringLiteral("com.example.notes");
    static inline const QString terminalID = QStringLiteral("com.example.terminal");

    AllAppsTest()
    {
        ensureQtApplication();
        // Display 2 starts at x = 1440, where display 1's width ends, so the two lie side by side
        // without overlap.
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}})
            .addDisplay({.id = 2, .frame = {1440, 0, 1280, 800}})
            .addSpace({.id = 11, .display = 1})
            .addSpace({.id = 12, .display = 1})
            .addSpace({.id = 14, .display = 2, .type = sim::kSpaceFullScreen});
        sim.launchApp({.pid = kMail, .bundleId = mailID, .name = QStringLiteral("Mail"), .frontmost = true});
        sim.launchApp({.pid = kNotes, .bundleId = notesID, .name = QStringLiteral("Notes")});
        sim.launchApp({.pid = kTerminal, .bundleId = terminalID, .name = QStringLiteral("Terminal")});
        // A window opened later lies in front of the earlier ones. On Space 11 the order 102, 101,
        // 201, 301 therefore stacks as 301, 201, 101, 102; moving a line here changes the order
        // tests expect.
        sim.openWindow({.wid = 103, .pid = kMail, .title = QStringLiteral("Archive"), .spaces = {12}})
            .openWindow({.wid = 203, .pid = kNotes, .title = QStringLiteral("Ideas"), .spaces = {12}})
            .openWindow({.wid = 102, .pid = kMail, .title = QStringLiteral("Drafts"), .spaces = {11}})
            .openWindow({.wid = 101, .pid = kMail, .title = QStringLiteral("Inbox — Mail"), .spaces = {11}})
            .openWindow({.wid = 201, .pid = kNotes, .title = QStringLiteral("Notes"), .spaces = {11}})
            .openWindow({.wid = 301, .pid = kTerminal, .title = QStringLiteral("zsh"), .spaces = {11}});
        env.settle();

        // The callback writes into this fixture, so the token has to be kept for the destructor to
        // remove it.
        entryToken = addEntryTraceSink([this](const QString& name, const platform::ValueDict& args) {
            entries.push_back({name, args});
        });
        switcher().allApps().setAggregationTrace([this](const AllAppsAggregation& run) { runs.push_back(run); });
        // The filter goes in before start, so that the monitor already has it when it first looks
        // at Mail's windows.
        AppWindowMonitor::shared().setIsSwitchableWindow(axIsStandardWindow);
        AppWindowMonitor::shared().start({mailID});
        env.settle();
    }
    ~AllAppsTest() override { removeEntryTraceSink(entryToken); }

    struct Entry {
        QString name;
        platform::ValueDict args;
    };

    AppWindowSwitcher& switcher() { return AppWindowSwitcher::shared(); }
    static AppWindowMonitor& monitor() { return AppWindowMonitor::shared(); }

    // One run to its end: its cards, or none.
    std::optional<std::vector<AXWindowInfo>> aggregate(int expectedGeneration = 0, bool initial = true)
    {
        // Stays empty both when the run reports no cards and when it has not called back; done
        // tells the two apart.
        std::optional<std::vector<AXWindowInfo>> result;
        bool done = false;
        switcher().allApps().startAllAppsInventory(expectedGeneration, initial,
                                                    [&](std::optional<std::vector<AXWindowInfo>> cards) {
                                             result = std::move(cards);
                                             done = true;
                                         });
        // The callback holds references to the two locals above, so it has to run before this
        // function returns.
        env.settle();
        EXPECT_TRUE(done);
        return result;
    }
    static std::vector<uint32_t> wids(const std::vector<AXWindowInfo>& cards)
    {
        std::vector<uint32_t> out;
        for (const AXWindowInfo& c : cards) out.push_back(c.windowID);
        return out;
    }
    // No result and a result without cards both give an empty list; a test that must tell them
    // apart looks at the optional.
    static std::vector<uint32_t> wids(const std::optional<std::vector<AXWindowInfo>>& cards)
    {
        return cards ? wids(*cards) : std::vector<uint32_t>{};
    }
    // Returns a pointer into the caller's vector, or null if no card has that number. It holds
    // only while that vector lives unchanged, so don't pass a temporary and keep the result.
    static const AXWindowInfo* card(const std::vector<AXWindowInfo>& cards, uint32_t wid)
    {
        for (const AXWindowInfo& c : cards)
            if (c.windowID == wid) return &c;
        return nullptr;
    }
    // Replaces the app's whole set rather than adding to it, with the state's guard held until the
    // function ends.
    static void registerWindows(int32_t pid, std::set<uint32_t> windows)
    {
        SkyLightState& state = SkyLight::state();
        auto guard = state.guard();
        state.registeredWindows[pid] = std::move(windows);
    }
    static void setDefault(const QString& key, const platform::Value& value) { defaults::set(key, value); }
    std::vector<platform::ValueDict> argsOf(const QString& name) const
    {
        std::vector<platform::ValueDict> out;
        for (const Entry& e : entries)
            if (e.name == name) out.push_back(e.args);
        return out;
    }
    QStringList logMatching(const QString& text) const { return env.log.matching(text); }

    int entryToken = 0;
    std::vector<Entry> entries;
    std::vector<AllAppsAggregation> runs;
};

} // namespace velmor::test
