#pragma once
// The picture of an application's desktop entry: its Icon= key as a file's absolute path, else as a
// name looked up in the icon themes and the "pixmaps" folders (workspace::iconThemeFile), read within
// the bounds of every outside picture (graphics::readIconPicture). On the caller's thread.

#include "platform/workspace/IconTheme.h"

#include <QImage>
#include <QString>

namespace velmor::x11 {

using IconFolders = workspace::IconThemeFolders;

// The picture for an Icon= value, at most a few hundred pixels on a side; a null image when the
// value is empty, nothing by that name or path can be read, or the picture is refused.
QImage applicationIcon(const QString& icon, const IconFolders& folders);

} // namespace velmor::x11
