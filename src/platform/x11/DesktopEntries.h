#pragma once
#include <QString>
#include <QStringList>

#include <optional>

namespace velmor::x11 {

// The desktop entries (.desktop files) that describe applications, looked up in the XDG data
// folders ($XDG_DATA_HOME, then $XDG_DATA_DIRS) at every call.
struct DesktopEntry {
    QString id;   // the file name without ".desktop"
    QString name; // Name=
    QString path;
    QString exec; // Exec=, as written
};

// The entry of a window class: the one whose StartupWMClass is the class, else the one whose file
// is named after it (any case).
std::optional<DesktopEntry> desktopEntryForClass(const QString& wmClass, const QString& wmInstance);
// The entry with this id, the first in folder order.
std::optional<DesktopEntry> desktopEntryWithId(const QString& id);
// The entry in this file; none when it is not a readable desktop entry.
std::optional<DesktopEntry> desktopEntryAt(const QString& path);

// An Exec line as a program and its arguments: quoting and escapes resolved, the field codes (%f,
// %U, %i, …) dropped since we open no files, "%%" kept as "%". Empty for an empty or unbalanced line.
QStringList execArguments(const QString& exec);

} // namespace velmor::x11
