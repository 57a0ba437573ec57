#pragma once
// Where the window actions report their steps (a focus and the frontmost check after it, each launch
// poll, the reopen fallback, a minimize issued, checked or corrected, a full-screen write and its
// Space wait, a re-pull of the cards, an app's hide and its confirmation, focus mode's steps) to
// whoever watches: the scenario runner's actions trace, tests.
// Nothing is built while nobody watches. One per composition root; any thread.

#include "services/EventTraceChannel.h"

namespace velmor {

class ActionTrace : public EventTraceChannel {
public:
    static ActionTrace& shared();
};

} // namespace velmor
