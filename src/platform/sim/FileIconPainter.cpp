/*
 * Letters the tile from the file's name up to its last dot, passing the whole path along.
 */
#include "platform/sim/FileIconPainter.h"

#include "platform/workspace/FileIcons.h"

#include <QFileInfo>

namespace velmor::sim {

QImage paintFileIcon(const QString& scriptPath)
{
    return workspace::letterTile(QFileInfo(scriptPath).completeBaseName(), scriptPath);
}

} // namespace velmor::sim
