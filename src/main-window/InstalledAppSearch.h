#pragma once
#include "launcher/InstalledApp.h"

#include <QString>

#include <vector>

namespace velmor {

// The app pickers' search: all apps for a blank text (spaces and line breaks trimmed), else those
// whose name or bundle identifier contains the text whatever the case, in the language's own
// folding, in list order. The path is never searched. Pure.
std::vector<InstalledApp> searchInstalledApps(const std::vector<InstalledApp>& apps, const QString& searchText);

} // namespace velmor
