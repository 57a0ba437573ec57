#pragma once
#include "inventory/AppWindowMonitor.h"
#include "launcher/AllAppsCommandTabBlocker.h"
#include "launcher/DockAppStore.h"
#include "platform/ax/Accessibility.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/sim/EventsBackend.h"
#include "platform/workspace/Workspace.h"
#include "services/EntryTrace.h"
#include "support/SimEnvironment.h"
#include "switcher/AppWindowSwitcher.h"
#include "thumbnails/AXWindowReaders.h"
#include "tutorial/FirstLaunchHintController.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/KeyablePanel.h"
#include "tutorial/TutorialTestApps.h"

#include <gtest/gtest.h>

namespace velmor::test {

// The tutorial shown over a desktop with Mail (501, the tutorial app, ⌥1) holding 102 "Drafts" and
// 101 "Inbox" and Notes (502, ⌥2) holding 201, all on Space 11; we are active with the bubble key.
// The switcher's entry points are collected as they are reached.
class TutorialStepTest : public SimTest {
protected:
    static constexpr int32_t kMail = 501;
    static constexpr int32_t kNotes = 502;
    static constexpr events::KeyCode kOne = 18;
    static constexpr events::KeyCode kTwo = 19;
    static constexpr events::KeyCode kTab = 48;
    static constexpr events::KeyCode kGrave = 50;
    static constexpr events::KeyCode kW = 13;
    static inline const QString mailID = QStringLiteral("com.example.mail");
    static inline const QString notesID = QStringLiteral("com.example.notes");

    TutorialStepTest()
    {
        ensureQtApplication();
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}, .scale = 1}).addSpace({.id = 11, .display = 1});
        sim.setTrusted(true).setScreenRecording(true);
        sim.launchApp({.pid = kMail, .bundleId = mailID, .name = QStringLiteral("Mail")});
        sim.launchApp({.pid = kNotes, .bundleId = notesID, .name = QStringLiteral("Notes")});
        sim.openWindow({.wid = 102, .pid = kMail, .title = QStringLiteral("Drafts"), .spaces = {11}})
            .openWindow({.wid = 101, .pid = kMail, .title = QStringLiteral("Inbox"), .spaces = {11}})
            .openWindow({.wid = 201, .pid = kNotes, .title = QStringLiteral("Notes"), .spaces = {11}});
        sim.activateSelf();
        env.settle();
        entryToken = addEntryTraceSink([this](const QString& name, const platform::ValueDict&) { entries << name; });
        AppWindowMonitor::shared().setIsSwitchableWindow(axIsStandardWindow);
        AppWindowMonitor::shared().start({mailID, notesID});
        FirstLaunchHintController::installDelegateHooks({});
        DockAppStore::shared().apps = {mail, notes};
        env.settle();
        controller().show();
        env.advance(0.2);
        entries.clear();
    }
    ~TutorialStepTest() override { removeEntryTraceSink(entryToken); }

    FirstLaunchHintController& controller() { return FirstLaunchHintController::shared(); }
    FirstLaunchHintSelection& selection() { return *controller().selection(); }
    AppWindowSwitcher& switcher() { return AppWindowSwitcher::shared(); }
    sim::EventsBackend& keys() { return sim.events(); }
    FirstLaunchStep step() { return selection().step(); }
    void toStep(FirstLaunchStep s) { selection().setStep(s); }
    int count(const QString& entry) const { return int(entries.count(entry)); }
    QStringList tutorialLog() const { return env.logLines().filter(QStringLiteral(",FirstLaunchHint] ")); }
    bool logged(const QString& text) const { return tutorialLog().join(QLatin1Char('\n')).contains(text); }

    // The hot key held, its letter pressed and kept down, and the main turn run.
    void holdTutorialKey()
    {
        keys().pressModifiers(events::kOptionFlag);
        keys().keyDown(kOne);
        env.settle();
    }
    // The letter and then the modifier let go.
    void releaseTutorialKey()
    {
        keys().keyUp(kOne);
        keys().releaseModifiers(events::kOptionFlag);
        env.settle();
    }
    void pressActionKey(events::KeyCode code)
    {
        keys().keyDown(code);
        keys().keyUp(code);
        env.settle();
    }
    // The tutorial key held until the switcher's panel is up.
    void armWithPanel()
    {
        holdTutorialKey();
        env.advance(0.5);
        ASSERT_TRUE(switcher().switcherWindow());
    }
    // The hot key taken through the key-down handler, the switcher's panel let open and closed
    // again: the lesson is armed with no panel up.
    void armWithoutPanel()
    {
        EXPECT_TRUE(controller().handleKeyDown(keyEvent(events::kEventKeyDown, kOne, events::kOptionFlag)));
        env.advance(0.5);
        switcher().closeSwitcher();
        env.settle();
    }
    static events::AppEvent keyEvent(events::EventType type, events::KeyCode code, events::ModifierFlags flags,
                                     bool repeat = false)
    {
        return {.type = type, .keyCode = code, .modifierFlags = flags, .isARepeat = repeat};
    }
    static void postEscapeCancel()
    {
        notifications::defaultCenter().post(QStringLiteral("AppWindowSwitcherDidCancelByEscape"));
    }

    DockApp mail = tutorialApp(mailID, kOne, events::kOptionFlag);
    DockApp notes = tutorialApp(notesID, kTwo, events::kOptionFlag);
    QStringList entries;
    int entryToken = 0;
};

} // namespace velmor::test
