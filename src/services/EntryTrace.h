#pragma once
// Calls into a subsystem's public entry points, made observable for the scenario runner's
// `trace entries on` and for tests: the entry point names itself and its arguments. The arguments
// are built only while someone listens, so a traced entry point costs one atomic load otherwise.

#include "platform/Value.h"

#include <QString>

#include <functional>

namespace velmor {

using EntryTraceSink = std::function<void(const QString& name, const platform::ValueDict& args)>;
int addEntryTraceSink(EntryTraceSink sink);
void removeEntryTraceSink(int token);

bool entryTraceActive();
void emitEntryTrace(const QString& name, const platform::ValueDict& args);

template <class ArgsFn>
void traceEntry(const QString& name, ArgsFn&& args)
{
    if (entryTraceActive()) emitEntryTrace(name, args());
}
inline void traceEntry(const QString& name)
{
    if (entryTraceActive()) emitEntryTrace(name, {});
}

} // namespace velmor
