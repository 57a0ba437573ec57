#include "platform/x11/ApplicationIcons.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/workspace/FileIcons.h"
#include "platform/x11/DesktopEntries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QThread>

namespace velmor::x11 {

namespace {

// The formats an application icon comes in that Qt reads without plugins.
const QStringList kIconSuffixes = {QStringLiteral("png"), QStringLiteral("xpm")};

QImage readIconFile(const QString& path)
{
    QImageReader reader(path);
    // A picture far larger than an icon is shrunk while it is read, never decoded whole.
    const QSize size = reader.size();
    const int limit = workspace::kFileIconPixels;
    if (size.isValid() && (size.width() > limit || size.height() > limit))
        reader.setScaledSize(size.scaled(limit, limit, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage themeIconOnMain(const QString& name)
{
    const QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull()) return {};
    const QImage image = icon.pixmap(workspace::kFileIconPixels, workspace::kFileIconPixels).toImage();
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage themeIcon(const QString& name)
{
    // Theme icons become pixmaps, which only the GUI thread may make; without one there is no theme.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app) return {};
    if (QThread::currentThread() == app->thread()) return themeIconOnMain(name);
    return dispatch::main().syncResult([&] { return themeIconOnMain(name); });
}

// The side of a "hicolor" size folder ("48x48", "256x256@2"), 0 for others ("scalable").
int folderSide(const QString& folder)
{
    const QString side = folder.section(QLatin1Char('x'), 0, 0);
    bool ok = false;
    const int n = side.toInt(&ok);
    return ok ? n : 0;
}

QImage hicolorIcon(const QString& name, const IconFolders& folders)
{
    QString best;
    int bestSide = -1;
    for (const QString& base : folders.themeBases) {
        const QDir hicolor(QDir(base).filePath(QStringLiteral("hicolor")));
        for (const QString& sizeFolder : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const int side = folderSide(sizeFolder);
            if (side <= bestSide) continue;
            for (const QString& suffix : kIconSuffixes) {
                const QString path = hicolor.filePath(sizeFolder + QStringLiteral("/apps/") + name + QLatin1Char('.') + suffix);
                if (QFileInfo(path).isFile()) {
                    best = path;
                    bestSide = side;
                    break;
                }
            }
        }
    }
    if (!best.isEmpty())
        if (QImage image = readIconFile(best); !image.isNull()) return image;
    for (const QString& folder : folders.pixmaps)
        for (const QString& suffix : kIconSuffixes) {
            const QString path = QDir(folder).filePath(name + QLatin1Char('.') + suffix);
            if (QFileInfo(path).isFile())
                if (QImage image = readIconFile(path); !image.isNull()) return image;
        }
    return {};
}

} // namespace

IconFolders IconFolders::fromProcess()
{
    const QStringList data = xdgDataFolders();
    IconFolders folders;
    for (const QString& d : data) {
        folders.themeBases << d + QStringLiteral("/icons");
        folders.pixmaps << d + QStringLiteral("/pixmaps");
    }
    // The user's old icon folder comes right after the user's data folder.
    folders.themeBases.insert(1, QDir::homePath() + QStringLiteral("/.icons"));
    return folders;
}

QImage applicationIcon(const QString& icon, const IconFolders& folders)
{
    if (icon.isEmpty()) return {};
    if (QDir::isAbsolutePath(icon)) return readIconFile(icon);
    // Some entries name their icon with a file suffix, which a theme lookup must not carry.
    QString name = icon;
    for (const QString& suffix : kIconSuffixes + QStringList{QStringLiteral("svg")})
        if (name.endsWith(QLatin1Char('.') + suffix)) name.chop(suffix.size() + 1);
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return {};
    if (QImage image = themeIcon(name); !image.isNull()) return image;
    return hicolorIcon(name, folders);
}

} // namespace velmor::x11
