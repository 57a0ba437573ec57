#pragma once
// The system's log function. Every subsystem hands it a finished message: a bracketed tag, a text and
// key=value pairs ("[SkyLight] ... pid=501"). Log texts are never translated.

#include <QString>

#include <functional>

namespace velmor {

// Escapes the message's control characters (logEscaped), hands it to every sink and, while
// "app.logEnabled" is on, stamps it with the time ("[2026-01-31T08:15:00Z] message") and queues it
// for the log file. Any thread; never waits for
// the disk.
void appLog(const QString& message);

// The text with every control character written out: "\n", "\r", "\t", and "\u001b" style for the
// others (C0, DEL, C1, and the Unicode line and paragraph separators). Window titles, app names, paths
// and HTTP answers come from outside; escaped, a title holding a line break and a forged stamp stays
// inside its own line. Returns the text itself when it holds none.
QString logEscaped(const QString& text);

// A flag as log lines write it: "true" or "false".
inline QString logBool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The stamp of a line: ISO 8601, UTC, to the second, "Z" suffix.
QString appLogTimestamp(double unixSeconds);

// Observers of every message, whether or not logging to the file is on (the scenario runner, tests).
// Called on the logging thread before the message is queued for the file.
using LogSink = std::function<void(const QString& message)>;
int addLogSink(LogSink sink);
void removeLogSink(int token);

} // namespace velmor
