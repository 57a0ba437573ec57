/*
 * Answers path questions through QFileInfo and lists a folder tree by calling back for each entry.
 * enumerate checks the root, then starts the recursive walk, which reports a folder before its
 * contents, on the caller's thread.
 */
#include "platform/workspace/Files.h"

#include <QDir>
#include <QFileInfo>

namespace velmor::workspace::files {

namespace {

bool isPackage(const QFileInfo& info)
{
    static const QStringList kPackageSuffixes = {QStringLiteral("app"),       QStringLiteral("bundle"),
                                                 QStringLiteral("framework"), QStringLiteral("plugin"),
                                                 QStringLiteral("appex"),     QStringLiteral("xpc"),
                                                 QStringLiteral("kext")};
    // The suffix match is case-sensitive and needs a folder: a plain file named x.app is no
    // package.
    return info.isDir() && kPackageSuffixes.contains(info.suffix());
}

void walk(const QString& folder, const std::function<void(const QString&)>& visit, int depth)
{
    // Symbolic links to folders could loop; a real tree is far shallower than this.
    if (depth > 64) return;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(QLatin1Char('.'))) continue;
        visit(entry.filePath());
        // The package itself was reported just above; only its contents are left out.
        if (entry.isDir() && !isPackage(entry)) walk(entry.filePath(), visit, depth + 1);
    }
}

} // namespace

bool exists(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

QString displayName(const QString& path) { return QFileInfo(path).fileName(); }

bool enumerate(const QString& folder, const std::function<void(const QString& path)>& visit)
{
    const QFileInfo info(folder);
    // Only a bad root gives false; an unreadable folder further down just adds no entries.
    if (!info.isDir() || !info.isReadable()) return false;
    walk(folder, visit, 0);
    return true;
}

} // namespace velmor::workspace::files
