#pragma once
// What the settings page's network cards do, made observable for the scenario runner's settings
// lines and for tests: the update row's state and the QR tile's state at each change (never the
// first state of a freshly made row or tile). The fields are built only while someone listens.
// Main thread.

#include "platform/Value.h"

#include <QString>

#include <functional>

namespace velmor {

using SettingsPageTraceSink = std::function<void(const QString& event, const platform::ValueDict& fields)>;
int addSettingsPageTraceSink(SettingsPageTraceSink sink);
void removeSettingsPageTraceSink(int token);

bool settingsPageTraceActive();
void emitSettingsPageTrace(const QString& event, const platform::ValueDict& fields);

template <class FieldsFn>
void traceSettingsPage(const QString& event, FieldsFn&& fields)
{
    if (settingsPageTraceActive()) emitSettingsPageTrace(event, fields());
}

} // namespace velmor
