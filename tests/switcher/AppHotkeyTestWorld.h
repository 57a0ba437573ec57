#pragma once
#include "inventory/AppWindowMonitor.h"
#include "model/AXWindowInfo.h"
#include "platform/defaults/Defaults.h"
#include "platform/workspace/RunningApplication.h"
#include "platform/workspace/Workspace.h"
#include "services/EntryTrace.h"
#include "support/SimEnvironment.h"
#include "support/ValueNumbers.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/LoadedWindows.h"
#include "switcher/WindowInventory.h"
#include "thumbnails/AXWindowReaders.h"
#include "toasts/HUDPanel.h"
#include "toasts/WindowManager.h"

#include <gtest/gtest.h>

namespace velmor::test {

// The desktop of the app hot key's tests: one display with Spaces 11 (current) and 12, 13; Mail (501,
// frontmost) with 101 "Inbox — Mail" in front of 102 "Drafts" on 11 and 103 "Archive" on 12; Notes
// (502) with 201 "Notes" on 12 only; Music installed but not running. The window monitor watches all
// three. The switcher's entry points, loads, verdicts and toasts are collected as they happen.
class AppHotkeyTest : public SimTest {
protected:
    static constexpr int32_t kMail = 501;
    static constexpr int32_t kNotes = 502;
    static inline const QString mailID = QStringLiteral("com.example.mail");
    static inline const QString notesID = QStringLiteral("com.example.notes");
    static inline const QString musicID = QStringLiteral("com.example.music");

    AppHotkeyTest()
    {
        ensureQtApplication();
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}})
            .addSpace({.id = 11, .display = 1})
            .addSpace({.id = 12, .display = 1})
            .addSpace({.id = 13, .display = 1});
        sim.launchApp({.pid = kMail, .bundleId = mailID, .name = QStringLiteral("Mail"), .frontmost = true});
        sim.launchApp({.pid = kNotes, .bundleId = notesID, .name = QStringLiteral("Notes")});
        sim.installBundle(musicID, QStringLiteral("/Applications/Music.app"));
        sim.openWindow({.wid = 102, .pid = kMail, .title = QStringLiteral("Drafts"), .spaces = {11}})
            .openWindow({.wid = 101, .pid = kMail, .title = QStringLiteral("Inbox — Mail"), .spaces = {11}})
            .openWindow({.wid = 103, .pid = kMail, .title = QStringLiteral("Archive"), .spaces = {12}})
            .openWindow({.wid = 201, .pid = kNotes, .title = QStringLiteral("Notes"), .spaces = {12}});
        env.settle();

        entryToken = addEntryTraceSink([this](const QString& name, const platform::ValueDict& args) {
            entries.push_back({name, args});
        });
        hudToken = WindowManager::addHUDObserver([this](const HUDPanel& panel, int) { toasts.push_back(panel.config().message); });
        // The loads an open session makes for itself (re-pull, live refresh) are kept apart.
        switcher().windowInventory().setLoadTrace([this](WindowLoadUse use, int32_t pid, int generation, const LoadedWindows& record) {
            const bool bySession =
                use == WindowLoadUse::loadAppWindowsAfterOpen || use == WindowLoadUse::loadAppWindowsForLiveRefresh;
            (bySession ? sessionLoads : loads).push_back({use, pid, generation, record});
        });
        switcher().windowInventory().setVerdictTrace([this](const LoadVerdict& verdict) { verdicts.push_back(verdict); });
        AppWindowMonitor::shared().setIsSwitchableWindow(axIsStandardWindow);
        AppWindowMonitor::shared().start({mailID, notesID, musicID});
        env.settle();
    }
    ~AppHotkeyTest() override
    {
        removeEntryTraceSink(entryToken);
        WindowManager::removeHUDObserver(hudToken);
    }

    struct Entry {
        QString name;
        platform::ValueDict args;
    };
    struct Load {
        WindowLoadUse use;
        int32_t pid;
        int generation;
        LoadedWindows record;
    };

    AppWindowSwitcher& switcher() { return AppWindowSwitcher::shared(); }
    static workspace::RunningApplication app(int32_t pid) { return *workspace::runningApplication(pid); }

    // A press of the app's hot key (⌘1 for Mail, ⌘2 for Notes, ⌘3 for Music), made on main.
    void press(const QString& bundleID)
    {
        const events::KeyCode key = bundleID == mailID ? 18 : bundleID == notesID ? 19 : 20;
        const QString name = bundleID.section(QLatin1Char('.'), -1);
        switcher().handleAppHotkeyPressed(bundleID, QStringLiteral("/Applications/%1.app").arg(name), key, 0x100000);
    }
    // A press for the app of an open panel steps it: a case that wants a fresh press ends the session
    // first and lets the window monitor's reconcile after it finish.
    void endSession()
    {
        switcher().closeSwitcher();
        env.settle();
    }
    static void setScope(const QString& scope) { defaults::set(QStringLiteral("switcher.windowScope"), platform::Value(scope)); }
    static void setSingleWindowPanel(bool on)
    {
        defaults::set(QStringLiteral("switcher.singleWindowPanel"), platform::Value(on));
    }

    // The names of the entry points reached, in order, leaving out the press itself.
    QStringList entryNames() const
    {
        QStringList names;
        for (const Entry& e : entries)
            if (e.name != u"handleAppHotkeyPressed") names << e.name;
        return names;
    }
    std::vector<platform::ValueDict> argsOf(const QString& name) const
    {
        std::vector<platform::ValueDict> out;
        for (const Entry& e : entries)
            if (e.name == name) out.push_back(e.args);
        return out;
    }
    // The window numbers of the cards of each session opened.
    std::vector<std::vector<int64_t>> sessionsOpened() const
    {
        std::vector<std::vector<int64_t>> out;
        for (const platform::ValueDict& args : argsOf(QStringLiteral("openSwitcherSession")))
            out.push_back(numbers(args.at(QStringLiteral("cards"))));
        return out;
    }
    std::vector<int64_t> moves() const
    {
        std::vector<int64_t> out;
        for (const platform::ValueDict& args : argsOf(QStringLiteral("moveSelection")))
            out.push_back(args.at(QStringLiteral("direction")).asInt64().value_or(0));
        return out;
    }
    static std::vector<uint32_t> wids(const std::vector<AXWindowInfo>& cards)
    {
        std::vector<uint32_t> out;
        for (const AXWindowInfo& c : cards) out.push_back(c.windowID);
        return out;
    }
    std::vector<LoadVerdict::Outcome> outcomes() const
    {
        std::vector<LoadVerdict::Outcome> out;
        for (const LoadVerdict& v : verdicts) out.push_back(v.outcome);
        return out;
    }
    QStringList logMatching(const QString& text) const { return env.log.matching(text); }

    int entryToken = 0;
    int hudToken = 0;
    std::vector<Entry> entries;
    std::vector<Load> loads;
    std::vector<Load> sessionLoads;
    std::vector<LoadVerdict> verdicts;
    QStringList toasts;
};

} // namespace velmor::test
