/*
 * Looks up the capture trace channel of the current composition root.
 */
#include "thumbnails/SwitcherCaptureTrace.h"

#include "services/AppServices.h"

namespace velmor {

SwitcherCaptureTrace& SwitcherCaptureTrace::shared() { return AppServices::current().shared<SwitcherCaptureTrace>(); }

} // namespace velmor
