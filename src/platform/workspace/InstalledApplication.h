#pragma once
#include <QString>

namespace velmor::workspace {

// One application as a desktop's own catalogue of installed applications lists it.
struct InstalledApplication {
    QString identifier; // stable and unique within one listing
    QString name;       // in the user's language
    QString path;       // what opening the application is given
    bool operator==(const InstalledApplication&) const = default;
};

} // namespace velmor::workspace
