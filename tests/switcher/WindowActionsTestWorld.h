#pragma once
#include "AppHotkeyTestWorld.h"
#include "support/CardInfo.h"

#include "actions/ActionTrace.h"
#include "platform/ax/Constants.h"

namespace velmor::test {

// The hot key's desktop, with the window actions' trace collected: Mail (501, frontmost) with 101 and
// 102 on the current Space 11 and 103 on Space 12, Notes (502) with 201 on Space 12.
class WindowActionsTest : public AppHotkeyTest {
protected:
    WindowActionsTest()
    {
        ActionTrace::shared().setSink([this](const QString& event, const platform::ValueDict& fields) {
            actions.push_back({event, fields});
        });
    }
    ~WindowActionsTest() override { ActionTrace::shared().setSink(nullptr); }

    struct Action {
        QString event;
        platform::ValueDict fields;
        QString text(const QString& name) const { return fields.at(name).asString().value_or(QString()); }
    };

    // The card of a window as a listing builds it: its element when the window monitor knows one,
    // and a desktop index when it lies on another Space.
    AXWindowInfo card(uint32_t wid)
    {
        const std::optional<sim::Window> w = sim.window(wid);
        AXWindowInfo c = cardInfo(wid, w->pid, w->title);
        c.isMinimized = w->minimized;
        if (const auto known = AppWindowMonitor::shared().windows(app(w->pid))) {
            for (const auto& [id, element] : *known)
                if (id == wid) c.window = element;
        }
        if (!w->minimized && !w->spaces.empty() && w->spaces.front() != sim.currentSpace()) c.desktopIndex = 2;
        return c;
    }
    std::vector<Action> eventsNamed(const QString& name) const
    {
        std::vector<Action> out;
        for (const Action& a : actions)
            if (a.event == name) out.push_back(a);
        return out;
    }
    QStringList roads() const
    {
        QStringList out;
        for (const Action& a : eventsNamed(QStringLiteral("focus"))) out << a.text(QStringLiteral("road"));
        return out;
    }
    int activations(int32_t pid) const
    {
        int n = 0;
        for (const sim::CallRecord& c : sim.recorder().calls(QStringLiteral("workspace"), QStringLiteral("activate")))
            if (c.arg(QStringLiteral("pid")).asInt32() == pid) ++n;
        return n;
    }
    void ignoreActivation(int32_t pid)
    {
        sim::AppBehaviour b = sim.app(pid)->behaviour;
        b.activate = sim::Honour::ignored;
        sim.setBehaviour(pid, b);
    }
    // The Accessibility writes and actions, and the workspace's activations, in the order made.
    QStringList axSteps() const
    {
        QStringList out;
        for (const sim::CallRecord& c : sim.recorder().calls()) {
            if (c.service == u"ax" && c.call == u"setAttribute")
                out << c.arg(QStringLiteral("attribute")).asString().value_or(QString());
            else if (c.service == u"ax" && c.call == u"performAction")
                out << c.arg(QStringLiteral("action")).asString().value_or(QString());
            else if (c.service == u"workspace" && c.call == u"activate")
                out << QStringLiteral("activate");
        }
        return out;
    }

    std::vector<Action> actions;
};

} // namespace velmor::test
