/*
 * Caps and trims the heap through glibc's mallopt and malloc_trim; with another C library the cap
 * reports false and trimming does nothing.
 */
#include "platform/system/AllocatorArenas.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmor::system {

bool limitAllocatorArenas()
{
#if defined(__GLIBC__)
    if (std::getenv("MALLOC_ARENA_MAX")) return false;
    return mallopt(M_ARENA_MAX, kAllocatorArenas) == 1;
#else
    return false;
#endif
}

void releaseFreedAllocatorPages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace velmor::system
