#pragma once
#include <QString>

#include <optional>

namespace velmor::x11 {

// The desktop entry (.desktop file) that describes the application of a window class, looked up in
// the XDG data folders ($XDG_DATA_HOME, then $XDG_DATA_DIRS) at every call: the entry whose
// StartupWMClass is the class, else the one whose file is named after it (any case).
struct DesktopEntry {
    QString id;   // the file name without ".desktop"
    QString name; // Name=
    QString path;
};

std::optional<DesktopEntry> desktopEntryForClass(const QString& wmClass, const QString& wmInstance);

} // namespace velmor::x11
