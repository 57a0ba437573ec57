/*
 * Routes messages to one process-wide sink, or to stderr while none is set; a mutex guards the
 * pointer to the sink, and the sink itself runs unlocked.
 */
#include "platform/Diagnostics.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace velmor::platform {

namespace {
struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<const ReportSink> sink;
};
SinkSlot& slot()
{
    static SinkSlot s;
    return s;
}
} // namespace

void report(const QString& message)
{
    // The copied pointer keeps the sink alive through the call even if another thread replaces it
    // meanwhile.
    std::shared_ptr<const ReportSink> sink;
    {
        std::lock_guard lock(slot().mutex);
        sink = slot().sink;
    }
    // Called outside the lock: the sink may log, and logging may report in turn.
    if (sink) {
        (*sink)(message);
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

void setReportSink(ReportSink sink)
{
    // An empty function becomes a null pointer, which is what sends report() back to stderr.
    auto shared = sink ? std::make_shared<const ReportSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(slot().mutex);
    slot().sink = std::move(shared);
}

void reportCheckFailure(const char* condition, const char* file, int line)
{
    report(QStringLiteral("[VELMOR_CHECK] failed: %1 at %2:%3")
               .arg(QString::fromUtf8(condition), QString::fromUtf8(file))
               .arg(line));
}

} // namespace velmor::platform
