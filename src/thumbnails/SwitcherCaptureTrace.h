#pragma once
// Where the capture machinery reports what it did (a window captured and by which path, an
// ownership wait that timed out, ...) to whoever watches: the scenario runner's capture trace,
// tests. Nothing is built while nobody watches. One per composition root; any thread.

#include "services/EventTraceChannel.h"

namespace velmor {

class SwitcherCaptureTrace : public EventTraceChannel {
public:
    static SwitcherCaptureTrace& shared();
};

} // namespace velmor
