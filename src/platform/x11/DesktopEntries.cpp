/*
 * Turns .desktop files into DesktopEntry values, reading the disk again at each call and keeping
 * nothing between calls. The lookups share one path: readEntry parses a file into EntryKeys, then
 * entryFrom picks the localized name and builds the result. The scan for a menu walks whole folder
 * trees and filters by type, visibility, desktop and TryExec; the lookups by class, id or path
 * leave those filters out, so they can return an entry that a menu hides. Folder order is
 * precedence order throughout. The Exec text is handed out unsplit, and execArguments splits it
 * when a program is to be started.
 */
#include "platform/x11/DesktopEntries.h"

#include "platform/Diagnostics.h"
#include "platform/x11/SessionLanguages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace velmor::x11 {

namespace {

// Keeps the order of xdgDataFolders(), so the user's own folder comes before the system ones and
// its entries win.
QStringList xdgApplicationFolders()
{
    QStringList folders;
    for (const QString& d : xdgDataFolders()) folders << d + QStringLiteral("/applications");
    return folders;
}

// The keys of the [Desktop Entry] group that matter here.
struct EntryKeys {
    bool found = false; // the file has a [Desktop Entry] group
    QString type;
    QString name;                          // the unlocalised Name=
    QHash<QString, QString> localizedNames; // Name[locale]=
    QString icon;
    QString exec;
    QString tryExec;
    QString startupWMClass;
    bool hidden = false;
    bool noDisplay = false;
    QStringList onlyShowIn;
    QStringList notShowIn;
};

// The two failures are kept apart because reportRefused() writes a line for tooLarge only; an
// unreadable file is passed over silently.
enum class EntryRead { ok, unreadable, tooLarge };

// A string value with the format's escapes (\s \n \t \r \\) resolved.
QString unescaped(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it is; the length
        // check also keeps the ++i below inside the string.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i].unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        default: out += value[i]; break; // "\\" and "\;" keep the character
        }
    }
    return out;
}

// Lists usually end in a separator: "GNOME;KDE;" gives two items, since the empty part after the
// last ";" is skipped. An empty value gives an empty list, which shownIn() treats like a missing
// key.
QStringList listValue(const QString& value) { return value.split(QLatin1Char(';'), Qt::SkipEmptyParts); }

// Any value but "true", in whatever case, counts as false, including "1" and an empty one.
bool boolValue(const QString& value) { return value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0; }

// Expects fresh keys, since it only sets what the file mentions; a key given twice keeps its last
// value. The result ok means only that the file was read: whether it is a desktop entry at all is
// told by keys.found.
EntryRead readEntry(const QString& path, EntryKeys& keys)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return EntryRead::unreadable;
    if (file.size() > kMaxDesktopEntryBytes) return EntryRead::tooLarge;
    // A file that grows while we read it is cut at the bound as well.
    const QByteArray bytes = file.read(kMaxDesktopEntryBytes + 1);
    // The read asks for one byte more than the bound, so getting that byte proves the file is too
    // large, whatever size it had above.
    if (bytes.size() > kMaxDesktopEntryBytes) return EntryRead::tooLarge;
    bool inMainGroup = false;
    for (const QByteArray& raw : bytes.split('\n')) {
        // Trimming also removes the "\r" of files with CRLF line ends, which would otherwise stick
        // to group headers and values.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other header, such as "[Desktop Action new]", switches reading off, so the Name
            // and Exec of an action never replace those of the application.
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            keys.found = keys.found || inMainGroup;
            continue;
        }
        if (!inMainGroup) continue;
        // Only the first "=" separates key from value: "Exec=env A=b app" keeps "env A=b app"
        // whole.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        // Trimmed before the escapes are resolved, so that a space written as "\s" at either end
        // of the value survives.
        const QString value = unescaped(QStringView(line).mid(eq + 1).trimmed());
        // For a translated name the locale is what stands between the brackets: "Name[de]" has 8
        // characters, and mid(5, 2) leaves "de".
        if (key == QStringLiteral("Name")) keys.name = value;
        else if (key.startsWith(QStringLiteral("Name[")) && key.endsWith(QLatin1Char(']')))
            keys.localizedNames.insert(key.mid(5, key.size() - 6), value);
        else if (key == QStringLiteral("Type")) keys.type = value;
        else if (key == QStringLiteral("Icon")) keys.icon = value;
        else if (key == QStringLiteral("Exec")) keys.exec = value;
        else if (key == QStringLiteral("TryExec")) keys.tryExec = value;
        else if (key == QStringLiteral("StartupWMClass")) keys.startupWMClass = value;
        else if (key == QStringLiteral("Hidden")) keys.hidden = boolValue(value);
        else if (key == QStringLiteral("NoDisplay")) keys.noDisplay = boolValue(value);
        else if (key == QStringLiteral("OnlyShowIn")) keys.onlyShowIn = listValue(value);
        else if (key == QStringLiteral("NotShowIn")) keys.notShowIn = listValue(value);
    }
    return EntryRead::ok;
}

// Name= for the first of the locales that the entry translates, trying for "lang_COUNTRY.ENC@MOD"
// the keys lang_COUNTRY@MOD, lang_COUNTRY, lang@MOD and lang; else the plain Name=.
QString localizedName(const EntryKeys& keys, const QStringList& localeNames)
{
    if (!keys.localizedNames.isEmpty()) {
        for (const QString& locale : localeNames) {
            QString rest = locale;
            QString modifier;
            // The modifier comes off first because it follows the encoding, and cutting at the dot
            // would lose it. "sr_RS.UTF-8@latin" becomes "sr_RS" and "@latin", giving the
            // candidates sr_RS@latin, sr_RS, sr@latin and sr.
            if (const qsizetype at = rest.indexOf(QLatin1Char('@')); at >= 0) {
                modifier = rest.mid(at);
                rest.truncate(at);
            }
            if (const qsizetype dot = rest.indexOf(QLatin1Char('.')); dot >= 0) rest.truncate(dot);
            const QString language = rest.section(QLatin1Char('_'), 0, 0);
            const bool hasCountry = rest.contains(QLatin1Char('_'));
            QStringList candidates;
            if (hasCountry && !modifier.isEmpty()) candidates << rest + modifier;
            if (hasCountry) candidates << rest;
            if (!modifier.isEmpty()) candidates << language + modifier;
            candidates << language;
            // Every form of one locale is tried before the next locale, so a bare language match
            // for a preferred locale beats an exact match for a later one.
            for (const QString& candidate : candidates)
                if (auto it = keys.localizedNames.constFind(candidate); it != keys.localizedNames.cend()) return *it;
        }
    }
    return keys.name;
}

DesktopEntry entryFrom(const QString& id, const QString& path, const EntryKeys& keys, const QStringList& localeNames)
{
    return DesktopEntry{id, localizedName(keys, localeNames), path, keys.exec, keys.icon};
}

// The name must already be known to end in ".desktop". sizeof counts the terminating zero, hence
// the - 1: 8 characters go, and "editor.desktop" becomes "editor".
QString entryId(const QString& fileName) { return fileName.chopped(int(sizeof(".desktop") - 1)); }

void reportRefused(const QString& path, EntryRead read)
{
    if (read == EntryRead::tooLarge)
        platform::report(QStringLiteral("[DesktopEntries] refused %1: larger than %2 bytes").arg(path).arg(kMaxDesktopEntryBytes));
}

// The .desktop files below an applications folder, with their ids, in name order at each level.
// Linked folders are not entered (they could loop); at most kMaxDesktopEntriesPerFolder files.
struct FolderWalk {
    QString root;
    std::vector<std::pair<QString, QString>> files; // id, path
    bool cut = false;

    // Collects files depth first, adding each folder's name to the prefix: "kde/editor.desktop"
    // below the root gets the id "kde-editor".
    void walk(const QString& folder, const QString& idPrefix, int depth)
    {
        // The root is depth 0, so files up to eight folders below it are found.
        if (depth > 8) return;
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            // Stops the outer levels too once a nested walk has hit the limit.
            if (cut) return;
            if (entry.isDir()) {
                if (!entry.isSymLink()) walk(entry.filePath(), idPrefix + entry.fileName() + QLatin1Char('-'), depth + 1);
                continue;
            }
            if (!entry.fileName().endsWith(QStringLiteral(".desktop"))) continue;
            // Tested only when one more entry turns up, so a tree holding exactly the limit is
            // read whole and not reported as cut.
            if (int(files.size()) == kMaxDesktopEntriesPerFolder) {
                cut = true;
                return;
            }
            files.emplace_back(idPrefix + entryId(entry.fileName()), entry.filePath());
        }
    }
};

// Whether a TryExec program is present: a path must be an executable file, a bare name one in a
// folder of the search path.
bool programPresent(const QString& program, const QStringList& searchPath)
{
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    for (const QString& folder : searchPath) {
        const QFileInfo info(QDir(folder).filePath(program));
        if (info.isFile() && info.isExecutable()) return true;
    }
    return false;
}

// OnlyShowIn must name a current desktop if it is given, and NotShowIn can still veto after that.
// With "ubuntu:GNOME" as the current desktops, OnlyShowIn=GNOME is shown. With no current desktop
// known, entries with OnlyShowIn are hidden and NotShowIn hides nothing.
bool shownIn(const EntryKeys& keys, const QStringList& currentDesktops)
{
    const auto current = [&](const QString& desktop) {
        return currentDesktops.contains(desktop, Qt::CaseInsensitive);
    };
    if (!keys.onlyShowIn.isEmpty() && std::none_of(keys.onlyShowIn.begin(), keys.onlyShowIn.end(), current)) return false;
    return std::none_of(keys.notShowIn.begin(), keys.notShowIn.end(), current);
}

} // namespace

QStringList xdgDataFolders()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    // Empty parts, as in "/a::/b", are dropped; one would become the folder "/applications" once
    // the suffix is added.
    return QStringList{home} + dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

DesktopEntryEnvironment DesktopEntryEnvironment::fromProcess()
{
    DesktopEntryEnvironment environment;
    environment.applicationFolders = xdgApplicationFolders();
    environment.currentDesktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    environment.searchPath = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    environment.localeNames = sessionLocaleNames();
    return environment;
}

std::vector<DesktopEntry> installedApplications(const DesktopEntryEnvironment& environment)
{
    std::vector<DesktopEntry> out;
    // Spans all folders, and also settles clashes within one tree, where "a/b.desktop" and
    // "a-b.desktop" share the id "a-b".
    QSet<QString> seen;
    QHash<QString, bool> programs; // TryExec answers, asked once per scan
    for (const QString& folder : environment.applicationFolders) {
        FolderWalk walk{folder, {}, false};
        walk.walk(folder, QString(), 0);
        if (walk.cut)
            platform::report(QStringLiteral("[DesktopEntries] %1 holds more than %2 desktop entries; read the first %2")
                                 .arg(folder)
                                 .arg(kMaxDesktopEntriesPerFolder));
        for (const auto& [id, path] : walk.files) {
            // The first entry of an id hides the later ones, even when it is itself hidden.
            if (seen.contains(id)) continue;
            // Marked before the file is read, so an entry that turns out unreadable or too large
            // still hides those of the same id in later folders.
            seen.insert(id);
            EntryKeys keys;
            const EntryRead read = readEntry(path, keys);
            if (read != EntryRead::ok) {
                reportRefused(path, read);
                continue;
            }
            if (!keys.found || keys.type != QStringLiteral("Application") || keys.hidden || keys.noDisplay) continue;
            if (!shownIn(keys, environment.currentDesktops)) continue;
            if (!keys.tryExec.isEmpty()) {
                // The answer can be reused because the search path stays the same for the whole
                // scan; entries sharing a TryExec then cost one search of the folders.
                auto known = programs.constFind(keys.tryExec);
                if (known == programs.cend())
                    known = programs.insert(keys.tryExec, programPresent(keys.tryExec, environment.searchPath));
                if (!*known) continue;
            }
            DesktopEntry entry = entryFrom(id, path, keys, environment.localeNames);
            if (entry.name.isEmpty()) entry.name = id;
            out.push_back(std::move(entry));
        }
    }
    return out;
}

// A StartupWMClass match, compared exactly, returns at once. A file name match is only remembered,
// because a file read later may still declare the class; the first such match in folder order is
// used when none does.
std::optional<DesktopEntry> desktopEntryForClass(const QString& wmClass, const QString& wmInstance)
{
    // With both names empty there is nothing to compare, and every file would be read in vain.
    if (wmClass.isEmpty() && wmInstance.isEmpty()) return std::nullopt;
    const QStringList locales = sessionLocaleNames();
    std::optional<DesktopEntry> byFileName;
    for (const QString& folder : xdgApplicationFolders()) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            const QString path = dir.filePath(file);
            const QString id = entryId(file);
            EntryKeys keys;
            if (readEntry(path, keys) != EntryRead::ok) continue;
            if (!keys.startupWMClass.isEmpty() &&
                (keys.startupWMClass == wmClass || keys.startupWMClass == wmInstance))
                return entryFrom(id, path, keys, locales);
            if (!byFileName && (id.compare(wmClass, Qt::CaseInsensitive) == 0 ||
                                id.compare(wmInstance, Qt::CaseInsensitive) == 0))
                byFileName = entryFrom(id, path, keys, locales);
        }
    }
    return byFileName;
}

std::optional<DesktopEntry> desktopEntryWithId(const QString& id)
{
    // A "/" would let the id lead to a file outside the applications folders.
    if (id.isEmpty() || id.contains(QLatin1Char('/'))) return std::nullopt;
    for (const QString& folder : xdgApplicationFolders()) {
        const QString path = QDir(folder).filePath(id + QStringLiteral(".desktop"));
        // A file that cannot be used does not end the search; the next folder gets its turn,
        // unlike in installedApplications().
        if (QFileInfo(path).isFile())
            if (auto entry = desktopEntryAt(path)) return entry;
    }
    return std::nullopt;
}

// The file may lie anywhere, so its id comes from the file name alone, without a prefix for
// folders. The path returned is absolute even when the one given is relative.
std::optional<DesktopEntry> desktopEntryAt(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !path.endsWith(QStringLiteral(".desktop"))) return std::nullopt;
    EntryKeys keys;
    const EntryRead read = readEntry(path, keys);
    if (read != EntryRead::ok) {
        reportRefused(path, read);
        return std::nullopt;
    }
    if (!keys.found) return std::nullopt;
    return entryFrom(entryId(info.fileName()), info.absoluteFilePath(), keys, sessionLocaleNames());
}

// Takes the value as readEntry() left it, with the format's own escapes resolved; the quoting
// handled here is a second layer. For example, app "a b" --x=%f %U %% gives app, a b, --x= and %:
// the lone %U leaves no argument because it never sets inArgument.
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
                // Inside quotes a backslash makes the next character literal, so an escaped quote
                // does not end the argument. Outside quotes it is an ordinary character.
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        // A quote does not start a new argument by itself: a"b c"d gives the single argument ab
        // cd.
        if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else if (c.isSpace()) {
            // Further spaces in a run find inArgument false and add nothing.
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
    // A quote left open voids the whole line, including the arguments already gathered, so callers
    // must check for an empty list.
    if (quoted) return {};
    // The last argument has no space after it to push it out.
    if (inArgument) arguments << current;
    return arguments;
}

} // namespace velmor::x11
