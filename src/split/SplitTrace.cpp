/*
 * Looks the channel up in the current AppServices at each call.
 */
#include "split/SplitTrace.h"

#include "services/AppServices.h"

namespace velmor {

SplitTrace& SplitTrace::shared() { return AppServices::current().shared<SplitTrace>(); }

} // namespace velmor
