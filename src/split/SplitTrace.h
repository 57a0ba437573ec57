#pragma once
// Where the split frame writes report what they did (an animation frame written, a convergence
// check's verdict, a correction started or skipped) to whoever watches: the scenario runner's split
// trace, tests. Nothing is built while nobody watches. One per composition root; any thread.

#include "services/EventTraceChannel.h"

namespace velmor {

class SplitTrace : public EventTraceChannel {
public:
    static SplitTrace& shared();
};

} // namespace velmor
