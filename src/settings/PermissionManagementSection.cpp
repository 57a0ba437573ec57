#include "settings/PermissionManagementSection.h"

namespace velmor {

void PermissionManagementSection::requestPermission(AppPermission permission)
{
    if (!permissions::request(permission)) permissions::openSystemSettings(permission);
}

} // namespace velmor
