#pragma once
#include "services/AppPermission.h"

namespace velmor {

// The permission rows of the settings: a row asks for its permission and, when the request was not
// made (the one-time prompt is used up, or the login item could not be registered), sends the user
// to the permission's System Settings pane. Main thread.
//
// FIXME: this is the section's outline; its rows' view comes with the settings panes.
class PermissionManagementSection {
public:
    static void requestPermission(AppPermission permission);
};

} // namespace velmor
