#pragma once
// Where the window actions report the roads they took (a focus, the frontmost check after it, each
// launch poll, the reopen fallback) to whoever watches: the scenario runner's actions trace, tests.
// Nothing is built while nobody watches. One per composition root; any thread.

#include "services/EventTraceChannel.h"

namespace velmor {

class ActionTrace : public EventTraceChannel {
public:
    static ActionTrace& shared();
};

} // namespace velmor
