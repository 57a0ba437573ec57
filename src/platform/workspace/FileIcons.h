#pragma once
// The pictures the workspace answers for files: the icon theme's picture for a file's kind, the
// generic picture a file without one (or a missing path) gets, and the letter tile of an app that
// has no picture of its own. Any thread.

#include <QImage>
#include <QString>

namespace velmor::workspace {

// The side of the pictures below, in pixels (point size = pixel size).
inline constexpr int kFileIconPixels = 256;

// A plain document outline in greys: the picture for a missing path or a kind the theme lacks.
QImage genericFileIcon();

// An app without a picture of its own: a rounded tile in a colour taken from `colourKey` (so two
// apps seldom look alike, and one looks the same in every run) with the first letter of `name`, "?"
// for an empty name.
QImage letterTile(const QString& name, const QString& colourKey);

// The icon theme's picture for the file's kind (an application's executable icon for a folder or
// file the theme does not know), else the generic picture. Read on the caller's thread.
QImage themeIconForFile(const QString& path);

} // namespace velmor::workspace
