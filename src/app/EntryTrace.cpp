/*
 * Keeps a process-wide table of trace sinks and passes each emitted entry to those registered at
 * that moment. Adding and removing change the table under a mutex and refresh an atomic count, so
 * that asking whether anyone listens needs no lock.
 */
#include "app/EntryTrace.h"

#include <atomic>
#include <map>
#include <mutex>

namespace velmor {

namespace {
struct Sinks {
    std::mutex mutex;
    std::map<int, EntryTraceSink> sinks;
    int nextToken = 1;
    std::atomic<int> count{0};
};
Sinks& sinks()
{
    static Sinks s;
    return s;
}
} // namespace

int addEntryTraceSink(EntryTraceSink sink)
{
    std::lock_guard lock(sinks().mutex);
    const int token = sinks().nextToken++;
    sinks().sinks.emplace(token, std::move(sink));
    sinks().count.store(int(sinks().sinks.size()));
    return token;
}

void removeEntryTraceSink(int token)
{
    std::lock_guard lock(sinks().mutex);
    sinks().sinks.erase(token);
    sinks().count.store(int(sinks().sinks.size()));
}

// Relaxed order suffices for a hint: emitEntryTrace() reads the table itself under the mutex.
bool entryTraceActive() { return sinks().count.load(std::memory_order_relaxed) > 0; }

void emitEntryTrace(const QString& name, const platform::ValueDict& args)
{
    std::map<int, EntryTraceSink> copy;
    {
        std::lock_guard lock(sinks().mutex);
        // The sinks run on a copy with the mutex released, so a sink may add or remove sinks
        // without deadlock; one removed meanwhile can still get this entry.
        copy = sinks().sinks;
    }
    for (auto& [token, sink] : copy) sink(name, args);
}

} // namespace velmor
