/*
 * Gives the main window tests a view on a simulated desktop, with short ways to fill its dock and
 * to see what it did. Each test gets a new view, built after the trace sink is in place, so that
 * events from its creation are collected as well. Apps go in through the shared store, the dock
 * lays them out, and tests take click positions from the resulting tile frames. A subclass with
 * its own TearDown must still call the one here.
 */
#pragma once
#include "launcher/DockAppStore.h"
#include "main-window/AppRouter.h"
#include "main-window/LauncherDock.h"
#include "main-window/MainView.h"
#include "main-window/MainViewTrace.h"
#include "platform/sim/WindowingBackend.h"
#include "support/SimEnvironment.h"

#include <memory>

namespace velmor::test {

// A main view of 1440 × 875 on the simulated desktop, shown once (its on-appear step) with its
// first loading cover gone and the dock measured; the "mainview" events it reports are collected.
class MainViewTest : public SimTest {
protected:
    MainViewTest()
    {
        ensureQtApplication();
        sim.addDisplay({});
        sim.addSpace({});
        env.settle();
    }

    void SetUp() override
    {
        // The sink writes into this fixture, so it has to be removed before the fixture goes.
        token = addMainViewTraceSink([this](const QString& event, const platform::ValueDict& fields) {
            events.push_back({event, fields});
        });
        makeView();
    }
    void TearDown() override
    {
        // The view goes first, while the sink and the event list are still there. Left to the
        // destructor it would outlive the list, since members are destroyed in reverse order.
        view.reset();
        removeMainViewTraceSink(token);
    }

    void makeView()
    {
        view = std::make_unique<MainView>();
        view->resize(1440, 875);
        view->didAppear();
        // Covers the loading cover's 0.7 s and its 0.2 s fade.
        env.advance(1.0);
    }

    static DockApp app(const QString& id, int keyCode = 0, events::ModifierFlags modifiers = 0,
                       DockApp::Source source = DockApp::Source::manual)
    {
        DockApp a;
        a.bundleID = id;
        // The name is the last part of the ID: com.example.mail becomes mail, at
        // /Applications/mail.app.
        a.name = id.section(QLatin1Char('.'), -1);
        a.path = QStringLiteral("/Applications/%1.app").arg(a.name);
        a.keyCode = uint16_t(keyCode);
        a.modifiers = modifiers;
        // A fixed sign and the bare number, such as ⌥18 for key code 18, whatever the modifiers
        // are. It is empty when neither is set.
        a.keyDisplay = keyCode || modifiers ? QStringLiteral("⌥%1").arg(keyCode) : QString();
        a.source = source;
        return a;
    }
    void setApps(std::vector<DockApp> apps)
    {
        DockAppStore::shared().assignApps(std::move(apps));
        // Gives the tiles time to spring into place, so that frames read afterwards are final.
        env.advance(1.0);
    }

    DockAppStore& store() { return DockAppStore::shared(); }
    AppRouter& router() { return view->router(); }
    LauncherDock& dock() { return view->dock(); }
    sim::WindowingBackend& windowing() { return sim.windowing(); }
    QPointF tileCentre(size_t index) { return dock().tileFrame(index).center(); }
    // The add tile is the last but one, before the settings tile. The dock must hold both, as the
    // unsigned difference would wrap below two.
    size_t addTile() { return dock().tiles().size() - 2; }

    // The last "menu" event: its item titles (separators as "-") and which are enabled.
    struct MenuSeen {
        QStringList titles;
        std::vector<bool> enabled;
    };
    // Searches from the newest event back. Events pile up during a test, so after a click that
    // opens no menu this still gives the earlier one.
    std::optional<MenuSeen> lastMenu() const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->first != QStringLiteral("menu")) continue;
            MenuSeen seen;
            for (const platform::Value& item : *it->second.at(QStringLiteral("items")).asArray()) {
                // A separator is reported as a plain string, an item as a dictionary with its
                // title and state.
                if (item.asString()) {
                    seen.titles << *item.asString();
                    seen.enabled.push_back(false);
                    continue;
                }
                seen.titles << *item[QStringLiteral("title")].asString();
                seen.enabled.push_back(*item[QStringLiteral("enabled")].asBool());
            }
            return seen;
        }
        return std::nullopt;
    }

    std::unique_ptr<MainView> view;
    std::vector<std::pair<QString, platform::ValueDict>> events;
    int token = 0;
};

} // namespace velmor::test
