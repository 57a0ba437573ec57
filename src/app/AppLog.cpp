#include "app/AppLog.h"

#include "platform/Diagnostics.h"

#include <map>
#include <mutex>

namespace velmor {

namespace {
struct Sinks {
    std::mutex mutex;
    std::map<int, LogSink> sinks;
    int nextToken = 1;
};
Sinks& sinks()
{
    static Sinks s;
    return s;
}

// The platform layer reports through its own hook; in a program that logs, those reports are log
// lines like any other.
const bool platformReportsLogged = [] {
    platform::setReportSink([](const QString& message) { appLog(message); });
    return true;
}();
} // namespace

void appLog(const QString& message)
{
    std::map<int, LogSink> copy;
    {
        std::lock_guard lock(sinks().mutex);
        if (sinks().sinks.empty()) return;
        copy = sinks().sinks;
    }
    for (auto& [token, sink] : copy) sink(message);
}

int addLogSink(LogSink sink)
{
    std::lock_guard lock(sinks().mutex);
    int token = sinks().nextToken++;
    sinks().sinks.emplace(token, std::move(sink));
    return token;
}

void removeLogSink(int token)
{
    std::lock_guard lock(sinks().mutex);
    sinks().sinks.erase(token);
}

} // namespace velmor
