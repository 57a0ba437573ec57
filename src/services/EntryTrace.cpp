#include "services/EntryTrace.h"

#include "services/SinkRegistry.h"

namespace velmor {

namespace {
SinkRegistry<EntryTraceSink>& sinks()
{
    static SinkRegistry<EntryTraceSink> registry;
    return registry;
}
} // namespace

int addEntryTraceSink(EntryTraceSink sink) { return sinks().add(std::move(sink)); }
void removeEntryTraceSink(int token) { sinks().remove(token); }
bool entryTraceActive() { return !sinks().isEmpty(); }
void emitEntryTrace(const QString& name, const platform::ValueDict& args) { sinks().call(name, args); }

} // namespace velmor
