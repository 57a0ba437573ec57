#pragma once
// The pictures the workspace answers for files: the icon theme's picture for a file's kind, and
// the generic picture a file without one (or a missing path) gets. Any thread.

#include <QImage>
#include <QString>

namespace velmor::workspace {

// The side of the pictures below, in pixels (point size = pixel size).
inline constexpr int kFileIconPixels = 256;

// A plain document outline in greys: the picture for a missing path or a kind the theme lacks.
QImage genericFileIcon();

// The icon theme's picture for the file's kind (an application's executable icon for a folder or
// file the theme does not know), else the generic picture. The theme is read on main: a caller on
// another thread waits for a main turn.
QImage themeIconForFile(const QString& path);

} // namespace velmor::workspace
