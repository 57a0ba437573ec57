/*
 * Passes settings page events to the registered sinks, all held in one registry made on first use.
 */
#include "settings/SettingsPageTrace.h"

#include "services/SinkRegistry.h"

namespace velmor {

namespace {
SinkRegistry<SettingsPageTraceSink>& settingsPageSinks()
{
    static SinkRegistry<SettingsPageTraceSink> sinks;
    return sinks;
}
} // namespace

// The returned token is what removeSettingsPageTraceSink needs, so the caller must keep it to stop
// listening.
int addSettingsPageTraceSink(SettingsPageTraceSink sink) { return settingsPageSinks().add(std::move(sink)); }
void removeSettingsPageTraceSink(int token) { settingsPageSinks().remove(token); }
bool settingsPageTraceActive() { return !settingsPageSinks().isEmpty(); }
void emitSettingsPageTrace(const QString& event, const platform::ValueDict& fields) { settingsPageSinks().call(event, fields); }

} // namespace velmor
