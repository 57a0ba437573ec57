#pragma once
// The input calls as the system makes them: events::currentModifierFlags(). Each forwards to the
// installed backend.

#include "platform/events/Service.h"

namespace velmor::events {

// Installs the backend the calls below reach; returns the one installed before. nullptr uninstalls.
Service* install(Service* backend);
Service& service();

inline ModifierFlags currentModifierFlags() { return service().currentModifierFlags(); }

} // namespace velmor::events
