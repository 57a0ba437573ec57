#pragma once
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmor::x11 {

// The desktop entries (.desktop files) that describe applications, looked up in the XDG data
// folders ($XDG_DATA_HOME, then $XDG_DATA_DIRS) at every call. Any thread: only files are read.
struct DesktopEntry {
    QString id;   // the desktop file id: the path below "applications" with "/" as "-", without ".desktop"
    QString name; // Name= in the session's language
    QString path;
    QString exec; // Exec=, as written
    QString icon; // Icon=: a theme icon's name or a file's absolute path; may be empty

    bool operator==(const DesktopEntry&) const = default;
};

// The XDG data folders in precedence order: $XDG_DATA_HOME, then each of $XDG_DATA_DIRS (with
// ~/.local/share and /usr/local/share:/usr/share for either when unset).
QStringList xdgDataFolders();

// What a scan of the installed applications reads besides the files themselves.
struct DesktopEntryEnvironment {
    QStringList applicationFolders; // in precedence order: the first entry of an id wins
    QStringList currentDesktops;    // $XDG_CURRENT_DESKTOP, for OnlyShowIn and NotShowIn
    QStringList searchPath;         // $PATH, for a TryExec without a folder
    QStringList localeNames;        // the session's locales, most preferred first, for Name[…]

    // The folders and variables of this process.
    static DesktopEntryEnvironment fromProcess();
};

// Entries larger than this are refused unread: no real entry comes near it, and a huge file in a
// data folder must not stall a scan.
inline constexpr qint64 kMaxDesktopEntryBytes = 64 * 1024;
// A folder tree holding more files than this is read only up to it.
inline constexpr int kMaxDesktopEntriesPerFolder = 10000;

// The applications a menu would show, the first entry of each id in folder order: type
// Application, not Hidden or NoDisplay, shown in the current desktop (OnlyShowIn, NotShowIn) and
// with its TryExec program present. Refused entries and cut folders are reported, one line each.
std::vector<DesktopEntry> installedApplications(const DesktopEntryEnvironment& environment);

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
