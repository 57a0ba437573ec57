#pragma once
// A fresh default and workspace centre, installed for the life of this object: the centres of one
// test (a fixture member declared before the composition root) or of the scenario runner. The pair
// installed before comes back on destruction. Main thread.

#include "platform/notifications/NotificationCenter.h"

namespace velmor::notifications {

class InstalledCenters {
public:
    InstalledCenters();
    ~InstalledCenters();
    InstalledCenters(const InstalledCenters&) = delete;
    InstalledCenters& operator=(const InstalledCenters&) = delete;

    Center defaultCentre;
    Center workspaceCentre;

private:
    std::pair<Center*, Center*> previous;
};

} // namespace velmor::notifications
