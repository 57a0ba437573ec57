/*
 * Holds one process-wide set of cache callbacks; installing replaces the whole set, and readers
 * get a const reference.
 */
#include "inventory/WindowMonitorCacheHooks.h"

namespace velmor {

namespace {
WindowMonitorCacheHooks& installed()
{
    static WindowMonitorCacheHooks hooks;
    return hooks;
}
} // namespace

void installWindowMonitorCacheHooks(WindowMonitorCacheHooks hooks) { installed() = std::move(hooks); }

const WindowMonitorCacheHooks& windowMonitorCacheHooks() { return installed(); }

} // namespace velmor
