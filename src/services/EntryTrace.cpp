/*
 * Forwards adding, removing, testing and emitting to one process-wide sink registry, which calls
 * its sinks outside its lock.
 */
#include "services/EntryTrace.h"

#include "services/SinkRegistry.h"

namespace velmor {

namespace {
SinkRegistry<EntryTraceSink>& entryTraceSinks()
{
    // Built on first use, so a sink added during static initialization finds it ready.
    static SinkRegistry<EntryTraceSink> registry;
    return registry;
}
} // namespace

int addEntryTraceSink(EntryTraceSink sink) { return entryTraceSinks().add(std::move(sink)); }
void removeEntryTraceSink(int token) { entryTraceSinks().remove(token); }
bool entryTraceActive() { return !entryTraceSinks().isEmpty(); }
void emitEntryTrace(const QString& name, const platform::ValueDict& args) { entryTraceSinks().call(name, args); }

} // namespace velmor
