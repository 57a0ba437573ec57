#include "platform/system/System.h"

#include "platform/ServiceSlot.h"

#include <QDir>

namespace velmor::system {

namespace {

// Answers as a bare process would: no launch event, no folders, no login item.
class Unavailable final : public Service {
public:
    std::optional<AppleEvent> launchAppleEvent() override { return std::nullopt; }
    OperatingSystemVersion osVersion() override { return {}; }
    ProcessInfo processInfo() override { return {}; }
    QStringList preferredLanguages() override { return {}; }
    QString cachesDirectory() override { return {}; }
    QString homeDirectory() override { return {}; }
    QString resourcesDirectory() override { return {}; }
    LoginItemStatus loginItemStatus() override { return LoginItemStatus::notFound; }
    LoginItemResult registerLoginItem() override { return {false, QStringLiteral("no login item service")}; }
    LoginItemResult unregisterLoginItem() override { return {false, QStringLiteral("no login item service")}; }
};

using Slot = platform::ServiceSlot<Service, Unavailable>;

} // namespace

Service* install(Service* backend) { return Slot::install(backend); }

Service& service() { return Slot::get("system"); }

LoginItemStatus LoginItem::status() const { return service().loginItemStatus(); }
LoginItemResult LoginItem::registerItem() const { return service().registerLoginItem(); }
LoginItemResult LoginItem::unregisterItem() const { return service().unregisterLoginItem(); }

QString dockPreferencesFile()
{
    return QDir(homeDirectory()).filePath(QStringLiteral("Library/Preferences/com.apple.dock.plist"));
}

} // namespace velmor::system
