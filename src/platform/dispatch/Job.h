#pragma once
// One unit of queued work inside the executors: a plain closure or a cancelable item, with the place
// that posted it (named in the virtual-time executor's dumps).

#include "platform/dispatch/Dispatch.h"

namespace velmor::dispatch {

struct Job {
    Closure fn;
    WorkItemPtr item;
    Origin origin;

    void run()
    {
        if (item)
            item->perform();
        else if (fn)
            fn();
    }
    bool isCancelled() const { return item && item->isCancelled(); }
};

} // namespace velmor::dispatch
