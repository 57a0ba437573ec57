#pragma once
// The system's log function. Every subsystem hands it a finished message: a bracketed tag, a text and
// key=value pairs ("[SkyLight] ... pid=501"). Log texts are never translated.

#include <QString>

#include <functional>

namespace velmor {

void appLog(const QString& message);

// Observers of every message, whether or not logging to the file is on (the scenario runner, tests).
// Called on the logging thread before the message is queued for the file.
using LogSink = std::function<void(const QString& message)>;
int addLogSink(LogSink sink);
void removeLogSink(int token);

} // namespace velmor
