/*
 * Saves the installed pair before replacing it, so overlapping instances must end in reverse order
 * of creation.
 */
#include "platform/notifications/InstalledCenters.h"

namespace velmor::notifications {

InstalledCenters::InstalledCenters() : previous(installedCenters()) { install(&defaultCentre, &workspaceCentre); }

InstalledCenters::~InstalledCenters() { install(previous.first, previous.second); }

} // namespace velmor::notifications
