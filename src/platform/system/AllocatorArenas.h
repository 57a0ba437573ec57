#pragma once
// The C library's allocator gives each thread that allocates while another holds an arena an arena
// of its own, up to eight per core, and hands little of an arena back once the pictures in it are
// freed. Captures, decodes and scaling run on pool threads, so a few hundred switcher sessions left
// an arena per pool thread holding tens of megabytes of freed pictures: the resident size grew with
// use although what the caches hold stayed bounded. Velmor keeps the process to kAllocatorArenas.
// Called first in main, before any thread starts; with glibc only.

namespace velmor::system {

inline constexpr int kAllocatorArenas = 2;

// Caps the allocator's arenas at kAllocatorArenas, unless MALLOC_ARENA_MAX sets a cap of the
// user's; whether this call set it.
bool limitAllocatorArenas();

// Hands the pages of freed memory inside the arenas back to the system, not only those at an
// arena's end: pictures freed between ones still alive leave page-sized holes that the allocator
// keeps resident and a later picture of another size may never fill. Takes each arena's lock in
// turn, so it belongs on a background queue once a burst of pictures is over; with glibc only.
void releaseFreedAllocatorPages();

} // namespace velmor::system
