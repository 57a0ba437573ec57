/*
 * Installs its own pair of stores and later the saved one, so nested objects must end in reverse
 * order.
 */
#include "platform/defaults/MemoryDomains.h"

namespace velmor::defaults {

MemoryDomains::MemoryDomains() : previous(installedDomains()) { install(&application, &global); }

MemoryDomains::~MemoryDomains() { install(previous.first, previous.second); }

} // namespace velmor::defaults
