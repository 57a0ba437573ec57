/*
 * Looks the trace up in the current composition root, keeping no pointer here.
 */
#include "actions/ActionTrace.h"

#include "services/AppServices.h"

namespace velmor {

ActionTrace& ActionTrace::shared() { return AppServices::current().shared<ActionTrace>(); }

} // namespace velmor
