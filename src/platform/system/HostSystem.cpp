/*
 * Answers for the running desktop session: a launch event built from the start options, version
 * strings from the build, and a login item kept as velmor.desktop in the autostart folder. The
 * constructor settles the folders once and later calls work from those. The login-item calls read
 * the entry from disk each time, so edits made outside the program count at the next call.
 * Registering and unregistering both ask isOurEntry first, so a readable entry that is not ours is
 * neither overwritten nor removed.
 */
#include "platform/system/HostSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace velmor::system {

namespace {

// Exec= arguments are quoted as the desktop-entry format asks: inside double quotes, the
// characters " ` $ \ are escaped with a backslash.
QString quotedExecArgument(const QString& path)
{
    QString out;
    for (QChar c : path) {
        // The backslash goes in before the character it escapes: /opt/a$b comes out as
        // "/opt/a\$b", quotes included.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
        out += c;
    }
    return u'"' + out + u'"';
}

// The keys of the [Desktop Entry] group; none when the file cannot be read.
std::optional<QHash<QString, QString>> desktopEntryKeys(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QHash<QString, QString> keys;
    bool inEntry = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // Each group header switches collecting on or off, so keys of other groups, such as
            // desktop actions, are skipped.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Splits at the first equals sign only: Exec=env A=1 app gives the key Exec with the value
        // "env A=1 app". A line with no key before the sign is dropped, and a repeated key keeps
        // its last value.
        if (inEntry && equals > 0) keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

// Ours carries the mark; an entry exactly as builds before the mark wrote it is ours too, so that
// switching the login item again can mend it.
bool isOurEntry(const QHash<QString, QString>& keys)
{
    if (keys.contains(QStringLiteral("X-Velmor"))) return true;
    const QSet<QString> unmarked{QStringLiteral("Type"), QStringLiteral("Name"), QStringLiteral("Exec"),
                                 QStringLiteral("X-GNOME-Autostart-enabled")};
    // The key set must match exactly, so one extra key, such as Hidden or Comment, makes an
    // unmarked entry count as the user's.
    return QSet<QString>(keys.keyBegin(), keys.keyEnd()) == unmarked && keys.value(QStringLiteral("Name")) == u"Velmor" &&
           keys.value(QStringLiteral("Exec")).endsWith(QStringLiteral(" --login-item"));
}

// Beside the binary in the build folder; <prefix>/share/velmor/resources for <prefix>/bin/velmor
// once installed.
QString installedResources()
{
    const QDir program(QCoreApplication::applicationDirPath());
    const QString beside = program.filePath(QStringLiteral("resources"));
    const QString shared = QDir::cleanPath(program.filePath(QStringLiteral("../share/velmor/resources")));
    // The shared folder is chosen only when it exists and the one beside the binary does not; with
    // neither present the path beside the binary is returned.
    return !QFileInfo(beside).isDir() && QFileInfo(shared).isDir() ? shared : beside;
}

} // namespace

HostSystem::HostSystem(Service& base, Options opts) : base(base), options(std::move(opts))
{
    caches = options.cachesDirectory.isEmpty()
                 ? QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath(QStringLiteral("Velmor"))
                 : options.cachesDirectory;
    resources = options.resourcesDirectory.isEmpty() ? installedResources() : options.resourcesDirectory;
    // The default is written back into options because autostartFile and registerLoginItem both
    // read the folder from there.
    if (options.autostartDirectory.isEmpty())
        options.autostartDirectory = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                         .filePath(QStringLiteral("autostart"));
}

std::optional<AppleEvent> HostSystem::launchAppleEvent()
{
    AppleEvent event{kCoreEventClass, kAEOpenApplication, {}};
    // Readers find the marker with enumParameter(keyAEPropData); on an ordinary launch the event
    // carries no parameters.
    if (options.launchedAsLoginItem)
        event.parameters[keyAEPropData] = AppleEvent::enumDescriptor(keyAELaunchedAsLogInItem);
    return event;
}

ProcessInfo HostSystem::processInfo()
{
    ProcessInfo info = base.processInfo();
    info.shortVersionString = QStringLiteral(VELMOR_VERSION);
    info.bundleVersion = QStringLiteral(VELMOR_BUILD_NUMBER);
    return info;
}

QString HostSystem::buildVersion()
{
    return QStringLiteral("%1 (%2)").arg(QStringLiteral(VELMOR_VERSION), QStringLiteral(VELMOR_BUILD_NUMBER));
}

QString HostSystem::autostartFile() const { return QDir(options.autostartDirectory).filePath(QStringLiteral("velmor.desktop")); }

LoginItemStatus HostSystem::loginItemStatus()
{
    const auto keys = desktopEntryKeys(autostartFile());
    if (!keys) return LoginItemStatus::notRegistered;
    // Hidden=true is how a desktop entry is marked as deleted, so the file may exist and still not
    // count. A missing key reads as an empty string and leaves the item enabled.
    if (keys->value(QStringLiteral("Hidden")).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return LoginItemStatus::notRegistered;
    return LoginItemStatus::enabled;
}

LoginItemResult HostSystem::registerLoginItem()
{
    // An entry of ours goes past this check and is written anew as a whole, which also drops a
    // Hidden=true that was added to it.
    if (const auto keys = desktopEntryKeys(autostartFile()); keys && !isOurEntry(*keys)) {
        // The user's own entry starts us already, unless they turned it off themselves.
        if (loginItemStatus() == LoginItemStatus::enabled) return {true, {}};
        return {false, QStringLiteral("%1 was written by hand and is turned off there; left alone").arg(autostartFile())};
    }
    if (!QDir().mkpath(options.autostartDirectory))
        return {false, QStringLiteral("cannot create %1").arg(options.autostartDirectory)};
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves the previous one intact.
    QSaveFile file(autostartFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return {false, file.errorString()};
    QStringList exec{quotedExecArgument(options.executablePath)};
    for (const QString& argument : options.launchArguments) exec << quotedExecArgument(argument);
    // Stays last and unquoted, because isOurEntry recognises unmarked entries by this exact
    // ending.
    exec << QStringLiteral("--login-item");
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Velmor\nExec=%1\n"
                                         "X-GNOME-Autostart-enabled=true\nX-Velmor=true\n")
                              .arg(exec.join(u' '));
    file.write(entry.toUtf8());
    if (!file.commit()) return {false, file.errorString()};
    return {true, {}};
}

LoginItemResult HostSystem::unregisterLoginItem()
{
    QFile file(autostartFile());
    // With no entry there is nothing to undo, so unregistering twice succeeds both times.
    if (!file.exists()) return {true, {}};
    if (const auto keys = desktopEntryKeys(autostartFile()); keys && !isOurEntry(*keys))
        return {false, QStringLiteral("%1 was written by hand; left alone").arg(autostartFile())};
    if (file.remove()) return {true, {}};
    return {false, file.errorString()};
}

} // namespace velmor::system
