#pragma once
// The global window snapshot for one window alone: a window that just appeared is asked about once,
// and a whole snapshot (every window's entry, Spaces and tags) for it costs as much as a session's.

#include "inventory/SkyLight.h"

#include <cstdint>
#include <optional>

namespace velmor {

// Its own entry, its Spaces and tags and the displays' Spaces, all asked of that window only; none
// when the window server does not list it. Its fields answer for that window as the whole
// snapshot's do.
std::optional<SkyLight::GlobalWindowSnapshot> makeOneWindowSnapshot(uint32_t wid); // on the CGS queue
std::optional<SkyLight::GlobalWindowSnapshot> oneWindowSnapshotSync(uint32_t wid);  // any thread

} // namespace velmor
