/*
 * Turns traced switcher and monitor calls into short strings. The constructor registers a sink
 * whose callback appends to entries, and the destructor removes it by the kept token. Calls with
 * other names are ignored. The callback captures this, which is why the object can't be copied.
 */
#include "launcher/SwitcherEntryLog.h"

#include "services/EntryTrace.h"

#include <QStringList>

namespace velmor::test {

namespace {

QString hex(const platform::ValueDict& args) { return QStringLiteral("0x%1").arg(args.at(QStringLiteral("modifiers")).asInt64().value_or(-1), 0, 16); }

// A value that doesn't read as an integer becomes -1, so it can't pass for key code 0.
qint64 number(const platform::ValueDict& args, const QString& key) { return args.at(key).asInt64().value_or(-1); }

} // namespace

SwitcherEntryLog::SwitcherEntryLog()
{
    token = addEntryTraceSink([this](const QString& name, const platform::ValueDict& args) {
        if (name == QLatin1String("handleAppHotkeyPressed")) {
            entries.push_back(QStringLiteral("pressed %1 %2 %3")
                                  .arg(args.at(QStringLiteral("bundleID")).asString().value_or(QString()))
                                  .arg(number(args, QStringLiteral("keyCode")))
                                  .arg(hex(args)));
        } else if (name == QLatin1String("handleAllAppsHotkeyPressed")) {
            entries.push_back(QStringLiteral("allApps %1 %2").arg(number(args, QStringLiteral("keyCode"))).arg(hex(args)));
        } else if (name == QLatin1String("handleTriggerKeyUp")) {
            entries.push_back(QStringLiteral("keyUp %1").arg(number(args, QStringLiteral("keyCode"))));
        } else if (name == QLatin1String("AppWindowMonitor.start")) {
            QStringList ids;
            // A value that is not an array logs an empty list, and an element that is not a string
            // still takes its place between the commas.
            if (const platform::ValueArray* list = args.at(QStringLiteral("bundleIDs")).asArray())
                for (const platform::Value& id : *list) ids << id.asString().value_or(QString());
            entries.push_back(QStringLiteral("monitor [%1]").arg(ids.join(QLatin1Char(','))));
        }
    });
}

SwitcherEntryLog::~SwitcherEntryLog() { removeEntryTraceSink(token); }

} // namespace velmor::test
