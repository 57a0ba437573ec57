/*
 * Fixture base for closing tests: it adds two Mail windows to the simulated desktop, turns close
 * trace events into lines of text and answers short questions about cards and closing windows. The
 * constructor points the shared trace at closeEvents through a lambda holding this, so the
 * destructor has to take the sink away again.
 */
#pragma once
#include "WindowActionTestWorld.h"

#include "actions/CloseTrace.h"
#include "platform/defaults/Defaults.h"

namespace velmor::test {

// Mail with four windows on the current Space (101, 102, 104, 105) and 103 on Space 12.
class CloseTest : public WindowActionTest {
protected:
    CloseTest()
    {
        sim.openWindow({.wid = 104, .pid = kMail, .title = QStringLiteral("Sent"), .spaces = {11}})
            .openWindow({.wid = 105, .pid = kMail, .title = QStringLiteral("Junk"), .spaces = {11}});
        env.settle();
        // Fixed order, absent fields skipped: the event, then phase, mode and reason, then wid, as
        // in "registered effect 102".
        CloseTrace::shared().setSink([this](const QString& event, const platform::ValueDict& fields) {
            QString line = event;
            for (const char* name : {"phase", "mode", "reason"})
                if (auto it = fields.find(QLatin1String(name)); it != fields.end())
                    line += QLatin1Char(' ') + it->second.asString().value_or(QString());
            if (auto wid = fields.find(QStringLiteral("wid")); wid != fields.end())
                line += QLatin1Char(' ') + QString::number(wid->second.asInt64().value_or(0));
            closeEvents << line;
        });
    }
    ~CloseTest() override { CloseTrace::shared().setSink(nullptr); }

    static void setEffect(const QString& mode)
    {
        defaults::set(QStringLiteral("switcher.closeEffect"), platform::Value(mode));
    }
    // Matches whole lines, so the wid must be part of the text if the event carries one.
    int countEvents(const QString& line) const { return int(closeEvents.count(line)); }
    bool onPanel(uint32_t wid) { return card(wid) != nullptr; }
    bool closing(uint32_t wid) { return switcher().closingWindowIDs().contains(wid); }

    QStringList closeEvents;
};

} // namespace velmor::test
