/*
 * Turns an icon name into a file path by trying theme after theme, then the loose pixmaps.
 * iconThemeFile asks themeChain for the order of themes, and fileInTheme ranks one theme's folders
 * by size and looks for the file in the base folders. Both get their folder lists from themeIndex,
 * which reads an index.theme through a process-wide cache or falls back to folder names.
 * fromProcess gathers the base folders and the theme name that this search starts from.
 */
#include "platform/workspace/IconTheme.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/graphics/IconPicture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>
#include <QThread>

#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace velmor::workspace {

namespace {

// One folder of a theme with the sizes its icons are drawn for.
struct ThemeFolder {
    enum class Type { fixed, scalable, threshold };
    QString path; // inside the theme: "48x48/apps"
    Type type = Type::threshold;
    int size = 0;
    int scale = 1;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    QString context;

    // Sizes count in real pixels, so scale multiplies them: a fixed folder of size 24 and scale 2
    // holds 48. A threshold folder of size 48, threshold 2 and scale 1 holds 46 to 50.
    bool holds(int pixels) const
    {
        switch (type) {
        case Type::fixed: return size * scale == pixels;
        case Type::scalable: return minSize * scale <= pixels && pixels <= maxSize * scale;
        case Type::threshold: return (size - threshold) * scale <= pixels && pixels <= (size + threshold) * scale;
        }
        return false;
    }
    // The size it stands for next to `pixels`, when it does not hold it.
    int nearestSize(int pixels) const
    {
        // Gives the end of the range that lies nearer. This relies on holds() being false: for a
        // size inside the range it would still answer the upper end.
        if (type == Type::scalable) return pixels < minSize * scale ? minSize * scale : maxSize * scale;
        return size * scale;
    }
};

// The order of folders matters: of two that fit equally well, fileInTheme keeps the earlier one
// that has the file.
struct ThemeIndex {
    std::vector<ThemeFolder> folders;
    QStringList inherits;
};

QStringList indexList(const QString& value) { return value.split(QLatin1Char(','), Qt::SkipEmptyParts); }

// An index.theme: the folders it declares with their keys, and the themes it inherits.
ThemeIndex readIndex(const QString& indexFile)
{
    QFile file(indexFile);
    // A file that cannot be opened gives an empty index, with no folders and no parents.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    std::map<QString, std::map<QString, QString>> groups;
    QString group;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Only the first equals sign splits the line, so a value may contain more of them. A
        // repeated key keeps its last value, and a line with nothing before the sign is dropped.
        if (equals > 0) groups[group][line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
    }
    auto& theme = groups[QStringLiteral("Icon Theme")];
    ThemeIndex index;
    index.inherits = indexList(theme[QStringLiteral("Inherits")]);
    for (const QString& path : indexList(theme[QStringLiteral("Directories")]) + indexList(theme[QStringLiteral("ScaledDirectories")])) {
        auto& keys = groups[path];
        ThemeFolder folder;
        folder.path = path;
        folder.size = keys[QStringLiteral("Size")].toInt();
        // A missing or unreadable Size turns into 0, so a folder that is listed but has no group
        // of its own is dropped here.
        if (folder.size <= 0) continue;
        folder.scale = std::max(1, keys[QStringLiteral("Scale")].toInt());
        const QString type = keys[QStringLiteral("Type")];
        // A missing or unknown Type counts as threshold.
        folder.type = type == u"Fixed" ? ThemeFolder::Type::fixed : type == u"Scalable" ? ThemeFolder::Type::scalable : ThemeFolder::Type::threshold;
        // Without its own bounds a scalable folder holds just its nominal size.
        folder.minSize = keys.count(QStringLiteral("MinSize")) ? keys[QStringLiteral("MinSize")].toInt() : folder.size;
        folder.maxSize = keys.count(QStringLiteral("MaxSize")) ? keys[QStringLiteral("MaxSize")].toInt() : folder.size;
        if (keys.count(QStringLiteral("Threshold"))) folder.threshold = keys[QStringLiteral("Threshold")].toInt();
        folder.context = keys[QStringLiteral("Context")];
        index.folders.push_back(folder);
    }
    return index;
}

// The index of a theme folder, read once per process.
std::shared_ptr<const ThemeIndex> cachedIndex(const QString& path)
{
    static std::mutex lock;
    static std::map<QString, std::shared_ptr<const ThemeIndex>> read;
    // Held during the read as well, so two threads asking for the same index read it once. An
    // empty result is kept too, and later changes to the file are not seen by this process.
    std::lock_guard guard(lock);
    auto& slot = read[path];
    if (!slot) slot = std::make_shared<const ThemeIndex>(readIndex(path));
    return slot;
}

// A theme folder without an index: its folders by their names, "<size>x<size>[@<scale>]/<context>"
// or "scalable/<context>".
ThemeIndex indexFromNames(const QDir& theme)
{
    ThemeIndex index;
    for (const QString& sized : theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        ThemeFolder folder;
        if (sized == u"scalable") {
            folder.type = ThemeFolder::Type::scalable;
            folder.size = 128;
            // The range is wide enough to hold any ordinary request. For a scalable folder holds()
            // and nearestSize() look only at this range, not at size.
            folder.minSize = 1;
            folder.maxSize = 1 << 16;
        } else {
            // For "48x48@2" the part before the x gives size 48 and the part after the @ gives
            // scale 2, so the folder holds 96 pixels. Without an @ the scale becomes 1, and a name
            // that does not start with a number is skipped.
            const QString side = sized.section(QLatin1Char('x'), 0, 0);
            folder.type = ThemeFolder::Type::fixed;
            folder.size = side.toInt();
            folder.scale = std::max(1, sized.section(QLatin1Char('@'), 1, 1).toInt());
            if (folder.size <= 0) continue;
        }
        for (const QString& context : QDir(theme.filePath(sized)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            folder.path = sized + QLatin1Char('/') + context;
            // Folder names are turned into the context names an index uses, because fileInTheme
            // compares against those. Other names stay as they are and match neither context.
            folder.context = context == u"apps" ? QStringLiteral("Applications") : context == u"mimetypes" ? QStringLiteral("MimeTypes") : context;
            index.folders.push_back(folder);
        }
    }
    return index;
}

// The theme's index: the first index.theme among the bases, else the names of its folders in each.
ThemeIndex themeIndex(const QString& theme, const QStringList& bases)
{
    ThemeIndex named;
    for (const QString& base : bases) {
        const QDir folder(QDir(base).filePath(theme));
        const QString file = folder.filePath(QStringLiteral("index.theme"));
        // An index found in a later base replaces whatever was gathered from folder names in
        // earlier ones.
        if (QFileInfo(file).isFile()) return *cachedIndex(file);
        if (!folder.exists()) continue;
        ThemeIndex found = indexFromNames(folder);
        // Each path is kept once, since fileInTheme tries every base for each folder anyway.
        // Themes listed this way inherit nothing.
        for (ThemeFolder& f : found.folders)
            if (std::none_of(named.folders.begin(), named.folders.end(), [&](const ThemeFolder& n) { return n.path == f.path; }))
                named.folders.push_back(std::move(f));
    }
    return named;
}

// The user's theme and those it inherits, then hicolor, each once.
QStringList themeChain(const QString& theme, const QStringList& bases)
{
    QStringList chain;
    QStringList waiting{theme};
    // Goes breadth first: if A inherits B and C, and B inherits D, the order is A, B, C, D,
    // hicolor. The contains check ends inheritance loops, and hicolor is held back so that it
    // comes last even when a theme inherits it early. The cap of 16 does not count hicolor.
    while (!waiting.isEmpty() && chain.size() < 16) {
        const QString next = waiting.takeFirst();
        if (next.isEmpty() || next == u"hicolor" || chain.contains(next)) continue;
        chain << next;
        waiting << themeIndex(next, bases).inherits;
    }
    return chain << QStringLiteral("hicolor");
}

QString contextName(IconContext context)
{
    return context == IconContext::applications ? QStringLiteral("Applications") : QStringLiteral("MimeTypes");
}

QStringList suffixesFor(ThemeFolder::Type type)
{
    // A picture of pixels does not scale: a scalable folder's own are SVG.
    if (type == ThemeFolder::Type::scalable) return graphics::canDrawSvg() ? QStringList{QStringLiteral("svg")} : QStringList{};
    // The order is the preference within one base folder: png, then xpm, then svg.
    QStringList suffixes{QStringLiteral("png"), QStringLiteral("xpm")};
    if (graphics::canDrawSvg()) suffixes << QStringLiteral("svg");
    return suffixes;
}

std::optional<QString> fileInTheme(const QString& theme, const QString& name, IconContext context, int pixels,
                                   const QStringList& bases)
{
    // The base is the outer loop, so an svg in an earlier base wins over a png in a later one.
    const auto fileIn = [&](const ThemeFolder& folder) -> std::optional<QString> {
        for (const QString& base : bases)
            for (const QString& suffix : suffixesFor(folder.type)) {
                const QString path = QStringLiteral("%1/%2/%3/%4.%5").arg(base, theme, folder.path, name, suffix);
                if (QFileInfo(path).isFile()) return path;
            }
        return std::nullopt;
    };
    // Held exactly first, then the smallest above, then the largest below; the first found wins a tie.
    std::optional<std::tuple<int, int>> best;
    std::optional<QString> bestPath;
    const QString wanted = contextName(context);
    for (const ThemeFolder& folder : themeIndex(theme, bases).folders) {
        // A folder that declares no context is searched for both kinds.
        if (!folder.context.isEmpty() && folder.context != wanted) continue;
        const int size = folder.nearestSize(pixels);
        // Tuples compare from the left and the lowest wins. For 64 pixels, fixed folders of 48,
        // 128 and 256 rank (2,-48), (1,128) and (1,256), so 128 is taken; the minus sign makes the
        // largest of the smaller sizes win.
        const std::tuple<int, int> rank = folder.holds(pixels) ? std::tuple{0, 0} : size > pixels ? std::tuple{1, size} : std::tuple{2, -size};
        // Skips the file lookups when the folder could not win. The best rank changes only once a
        // file is found, so a well-fitting folder without the icon does not shut out a worse one
        // that has it.
        if (best && *best <= rank) continue;
        if (std::optional<QString> path = fileIn(folder)) {
            best = rank;
            bestPath = std::move(path);
        }
    }
    return bestPath;
}

QString qtIconThemeOnMain() { return QIcon::themeName(); }

// The theme Qt's platform theme names, asked of main once (none without an application).
QString qtIconTheme()
{
    static std::once_flag asked;
    static QString theme;
    // The application has to exist before the first call: the flag is spent even when there is
    // none, and the name then stays empty for the rest of the process.
    std::call_once(asked, [] {
        const QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        theme = QThread::currentThread() == app->thread() ? qtIconThemeOnMain()
                                                         : dispatch::main().syncResult([] { return qtIconThemeOnMain(); });
    });
    return theme;
}

} // namespace

IconThemeFolders IconThemeFolders::fromProcess()
{
    IconThemeFolders folders;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        folders.themeBases << data + QStringLiteral("/icons");
        folders.pixmaps << data + QStringLiteral("/pixmaps");
    }
    // The user's old icon folder comes right after the user's data folder.
    folders.themeBases.insert(std::min<qsizetype>(1, folders.themeBases.size()), QDir::homePath() + QStringLiteral("/.icons"));
    folders.theme = qtIconTheme();
    return folders;
}

std::optional<QString> iconThemeFile(const QString& name, IconContext context, int pixels, const IconThemeFolders& folders)
{
    // The name becomes part of a path below, so one with a slash could lead out of the theme's
    // folder.
    if (name.isEmpty() || name.contains(u'/')) return std::nullopt;
    // The first theme with any fitting file wins, even if a later theme holds the exact size.
    for (const QString& theme : themeChain(folders.theme, folders.themeBases))
        if (auto path = fileInTheme(theme, name, context, pixels, folders.themeBases)) return path;
    QStringList suffixes{QStringLiteral("png"), QStringLiteral("xpm")};
    if (graphics::canDrawSvg()) suffixes << QStringLiteral("svg");
    // These folders have no sizes or contexts, so pixels plays no part here.
    for (const QString& folder : folders.pixmaps)
        for (const QString& suffix : suffixes) {
            const QString path = QDir(folder).filePath(name + QLatin1Char('.') + suffix);
            if (QFileInfo(path).isFile()) return path;
        }
    return std::nullopt;
}

} // namespace velmor::workspace
