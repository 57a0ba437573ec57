#pragma once
// Where the close path reports its steps (a request and its refusals, the hidden-app preflight, a
// registration, a press, an optimistic close, its death checks, finalisation or failure, the effect
// pump, the batch's tail and landing, recovery and the failure toast) to whoever watches: the
// scenario runner's close trace, tests. Nothing is built while nobody watches. One per composition
// root; any thread.

#include "services/EventTraceChannel.h"

#include <cstdint>
#include <functional>

namespace velmor {

class CloseTrace : public EventTraceChannel {
public:
    static CloseTrace& shared();
    // One event of a window: its number under "wid" with the further fields.
    static void window(const QString& event, uint32_t wid, const std::function<platform::ValueDict()>& more = {});
    // One step of a close batch (no window): its phase and the batch's generation.
    static void batch(const QString& phase, int generation);
};

} // namespace velmor
