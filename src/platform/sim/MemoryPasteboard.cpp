#include "platform/sim/MemoryPasteboard.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/sim/Recorder.h"

namespace velmor::sim {

namespace {
void record(Recorder* recorder, const QString& call, platform::ValueDict args)
{
    if (!recorder) return;
    CallRecord entry;
    entry.time = dispatch::uptime();
    entry.queue = dispatch::currentQueueLabel();
    entry.service = QStringLiteral("pasteboard");
    entry.call = call;
    entry.args = std::move(args);
    recorder->record(std::move(entry));
}
} // namespace

void MemoryPasteboard::clearContents()
{
    {
        std::lock_guard lock(mutex);
        text.reset();
        log << QStringLiteral("clear");
    }
    record(recorder, QStringLiteral("clearContents"), {});
}

bool MemoryPasteboard::setString(const QString& value)
{
    {
        std::lock_guard lock(mutex);
        text = value;
        log << value;
    }
    record(recorder, QStringLiteral("setString"), {{QStringLiteral("text"), platform::Value(value)}});
    return true;
}

std::optional<QString> MemoryPasteboard::string()
{
    std::lock_guard lock(mutex);
    return text;
}

QStringList MemoryPasteboard::writes() const
{
    std::lock_guard lock(mutex);
    return log;
}

} // namespace velmor::sim
