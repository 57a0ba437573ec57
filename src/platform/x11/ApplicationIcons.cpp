#include "platform/x11/ApplicationIcons.h"

#include "platform/graphics/IconPicture.h"
#include "platform/workspace/FileIcons.h"

#include <QDir>

namespace velmor::x11 {

QImage applicationIcon(const QString& icon, const IconFolders& folders)
{
    if (icon.isEmpty()) return {};
    if (QDir::isAbsolutePath(icon)) return graphics::readIconPicture(icon, workspace::kFileIconPixels);
    // Some entries name their icon with a file suffix, which a theme lookup must not carry.
    QString name = icon;
    for (const QString& suffix : {QStringLiteral("png"), QStringLiteral("xpm"), QStringLiteral("svg")})
        if (name.endsWith(QLatin1Char('.') + suffix)) name.chop(suffix.size() + 1);
    const std::optional<QString> file =
        workspace::iconThemeFile(name, workspace::IconContext::applications, workspace::kFileIconPixels, folders);
    return file ? graphics::readIconPicture(*file, workspace::kFileIconPixels) : QImage();
}

} // namespace velmor::x11
