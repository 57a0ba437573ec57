#pragma once
// What the interface tells of our own application, read from the bundle's information at each
// call: the name it goes by and its version texts, each with the fallback the views show when the
// bundle lacks the string. Main thread.

#include <QString>

namespace velmor {

// "CFBundleDisplayName" of the localised information, "CFBundleDisplayName", "CFBundleName", else
// "Velmor". Never translated.
QString appDisplayName();
// "CFBundleShortVersionString", else "1.0".
QString appShortVersion();
// "CFBundleVersion", else "1".
QString appBuildVersion();

} // namespace velmor
