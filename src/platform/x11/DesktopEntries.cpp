#include "platform/x11/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    bool found = false; // the file has a [Desktop Entry] group
    QString name;
    QString startupWMClass;
    QString exec;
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
            keys.found = keys.found || inMainGroup;
            continue;
        }
        if (!inMainGroup) continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QStringLiteral("Name")) keys.name = value;
        else if (key == QStringLiteral("StartupWMClass")) keys.startupWMClass = value;
        else if (key == QStringLiteral("Exec")) keys.exec = value;
    }
    return keys;
}

QString entryId(const QString& fileName) { return fileName.chopped(int(sizeof(".desktop") - 1)); }

} // namespace

std::optional<DesktopEntry> desktopEntryForClass(const QString& wmClass, const QString& wmInstance)
{
    if (wmClass.isEmpty() && wmInstance.isEmpty()) return std::nullopt;
    std::optional<DesktopEntry> byFileName;
    for (const QString& folder : applicationFolders()) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            const QString path = dir.filePath(file);
            const QString id = entryId(file);
            const EntryKeys keys = readEntry(path);
            if (!keys.startupWMClass.isEmpty() &&
                (keys.startupWMClass == wmClass || keys.startupWMClass == wmInstance))
                return DesktopEntry{id, keys.name, path, keys.exec};
            if (!byFileName && (id.compare(wmClass, Qt::CaseInsensitive) == 0 ||
                                id.compare(wmInstance, Qt::CaseInsensitive) == 0))
                byFileName = DesktopEntry{id, keys.name, path, keys.exec};
        }
    }
    return byFileName;
}

std::optional<DesktopEntry> desktopEntryWithId(const QString& id)
{
    if (id.isEmpty() || id.contains(QLatin1Char('/'))) return std::nullopt;
    for (const QString& folder : applicationFolders()) {
        const QString path = QDir(folder).filePath(id + QStringLiteral(".desktop"));
        if (QFileInfo(path).isFile())
            if (auto entry = desktopEntryAt(path)) return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> desktopEntryAt(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !path.endsWith(QStringLiteral(".desktop"))) return std::nullopt;
    const EntryKeys keys = readEntry(path);
    if (!keys.found) return std::nullopt;
    return DesktopEntry{entryId(info.fileName()), keys.name, info.absoluteFilePath(), keys.exec};
}

QStringList execArguments(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inArgument = false; // "" is an argument of its own
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else if (c.isSpace()) {
            if (inArgument) arguments << current;
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            // A field code stands for files, URLs, the icon or the name: none of them when we
            // start an application by itself. "%%" is a plain "%".
            if (exec[++i] == QLatin1Char('%')) {
                current += QLatin1Char('%');
                inArgument = true;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted) return {};
    if (inArgument) arguments << current;
    return arguments;
}

} // namespace velmor::x11
