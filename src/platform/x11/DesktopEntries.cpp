#include "platform/x11/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace velmor::x11 {

namespace {

QStringList applicationFolders()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList folders{home + QStringLiteral("/applications")};
    for (const QString& d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) folders << d + QStringLiteral("/applications");
    return folders;
}

// The keys of the [Desktop Entry] group that matter here.
struct EntryKeys {
    QString name;
    QString startupWMClass;
};

EntryKeys readEntry(const QString& path)
{
    EntryKeys keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return keys;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QStringLiteral("Name")) keys.name = value;
        else if (key == QStringLiteral("StartupWMClass")) keys.startupWMClass = value;
    }
    return keys;
}

} // namespace

std::optional<DesktopEntry> desktopEntryForClass(const QString& wmClass, const QString& wmInstance)
{
    if (wmClass.isEmpty() && wmInstance.isEmpty()) return std::nullopt;
    std::optional<DesktopEntry> byFileName;
    for (const QString& folder : applicationFolders()) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            const QString path = dir.filePath(file);
            const QString id = file.chopped(int(sizeof(".desktop") - 1));
            const EntryKeys keys = readEntry(path);
            if (!keys.startupWMClass.isEmpty() &&
                (keys.startupWMClass == wmClass || keys.startupWMClass == wmInstance))
                return DesktopEntry{id, keys.name, path};
            if (!byFileName && (id.compare(wmClass, Qt::CaseInsensitive) == 0 ||
                                id.compare(wmInstance, Qt::CaseInsensitive) == 0))
                byFileName = DesktopEntry{id, keys.name, path};
        }
    }
    return byFileName;
}

} // namespace velmor::x11
