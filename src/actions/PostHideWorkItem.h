#pragma once
#include "platform/dispatch/Dispatch.h"

namespace velmor {

// The pending reconcile of one app's windows after its latest hide, and when it runs (uptime).
struct PostHideWorkItem {
    dispatch::WorkItemPtr item;
    double due = 0;
};

} // namespace velmor
