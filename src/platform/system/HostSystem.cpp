#include "platform/system/HostSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
        out += c;
    }
    return u'"' + out + u'"';
}

} // namespace

HostSystem::HostSystem(Service& base, Options opts) : base(base), options(std::move(opts))
{
    caches = options.cachesDirectory.isEmpty()
                 ? QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath(QStringLiteral("Velmor"))
                 : options.cachesDirectory;
    resources = options.resourcesDirectory.isEmpty()
                    ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("resources"))
                    : options.resourcesDirectory;
    if (options.autostartDirectory.isEmpty())
        options.autostartDirectory = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                         .filePath(QStringLiteral("autostart"));
}

std::optional<AppleEvent> HostSystem::launchAppleEvent()
{
    AppleEvent event{kCoreEventClass, kAEOpenApplication, {}};
    if (options.launchedAsLoginItem)
        event.parameters[keyAEPropData] = AppleEvent::enumDescriptor(keyAELaunchedAsLogInItem);
    return event;
}

QString HostSystem::autostartFile() const { return QDir(options.autostartDirectory).filePath(QStringLiteral("velmor.desktop")); }

LoginItemStatus HostSystem::loginItemStatus()
{
    QFile file(autostartFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return LoginItemStatus::notRegistered;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.compare(QStringLiteral("Hidden=true"), Qt::CaseInsensitive) == 0) return LoginItemStatus::notRegistered;
    }
    return LoginItemStatus::enabled;
}

LoginItemResult HostSystem::registerLoginItem()
{
    if (!QDir().mkpath(options.autostartDirectory))
        return {false, QStringLiteral("cannot create %1").arg(options.autostartDirectory)};
    QSaveFile file(autostartFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return {false, file.errorString()};
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Velmor\nExec=%1 --login-item\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(quotedExecArgument(options.executablePath));
    file.write(entry.toUtf8());
    if (!file.commit()) return {false, file.errorString()};
    return {true, {}};
}

LoginItemResult HostSystem::unregisterLoginItem()
{
    QFile file(autostartFile());
    if (!file.exists() || file.remove()) return {true, {}};
    return {false, file.errorString()};
}

} // namespace velmor::system
