#pragma once
// The picture of an application's desktop entry: its Icon= key as a file's absolute path, else as a
// name looked up in the icon theme, else in the "hicolor" folders and the "pixmaps" folders that
// every desktop installs into. The theme is read on main (a caller on another thread waits for a
// main turn); the folders and files are read on the caller's thread.

#include <QImage>
#include <QString>
#include <QStringList>

namespace velmor::x11 {

// The folders icons are installed into, in lookup order: $XDG_DATA_HOME/icons, ~/.icons, then
// <each of $XDG_DATA_DIRS>/icons; the "pixmaps" folders beside them come last.
struct IconFolders {
    QStringList themeBases; // each holds "hicolor/<size>/apps/<name>.<png|xpm>"
    QStringList pixmaps;    // each holds "<name>.<png|xpm>"

    static IconFolders fromProcess();
};

// The picture for an Icon= value, at most a few hundred pixels on a side; a null image when the
// value is empty or nothing by that name or path can be read.
QImage applicationIcon(const QString& icon, const IconFolders& folders);

} // namespace velmor::x11
