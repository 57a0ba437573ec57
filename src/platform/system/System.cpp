/*
 * Supplies the fallback backend, the answers that Service itself gives, and the free functions
 * that reach the backend held in one shared slot. Preferences are read straight from disk: home
 * folder and domain make a plist path, synchronizePreferences() reads that whole file, and
 * copyPreferenceValue() only looks a key up in the result. A caller therefore synchronizes first
 * and passes the returned root on.
 */
#include "platform/system/System.h"

#include "platform/ServiceSlot.h"
#include "platform/system/PropertyList.h"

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

QString preferencesFileIn(const QString& home, const QString& domain)
{
    // A home of "/Users/x" and the domain "a.b" give "/Users/x/Library/Preferences/a.b.plist". An
    // empty home, as Unavailable reports it, gives a path relative to the working directory.
    return QDir(home).filePath(QStringLiteral("Library/Preferences/%1.plist").arg(domain));
}

} // namespace

bool Service::supports(Capability capability)
{
    switch (capability) {
    case Capability::systemGlass:
    // Asks this backend's own version, not the free osVersion(): major version 26 passes, 15 does
    // not.
    case Capability::shareableContentCapture: return osVersion().isAtLeast(26);
    case Capability::accessPermissions:
    case Capability::systemDock: return true;
    case Capability::pcKeyNames: return false;
    }
    // Reached only by a value outside the enumerators above.
    return false;
}

std::optional<platform::Value> Service::synchronizePreferences(const QString& domain)
{
    std::optional<platform::Value> root = PropertyList::read(preferencesFileIn(homeDirectory(), domain));
    // A plist whose root is an array or a plain value counts as failed, so a returned root is a
    // dictionary.
    if (!root || !root->asDict()) return std::nullopt;
    return root;
}

// The domain is ignored, since `synchronized` already belongs to one; nothing is read from disk
// here.
platform::Value Service::copyPreferenceValue(const QString&, const QString& key, const platform::Value& synchronized)
{
    return synchronized[key];
}

Service* install(Service* backend) { return Slot::install(backend); }

Service& service() { return Slot::get("system"); }

LoginItemStatus LoginItem::status() const { return service().loginItemStatus(); }
LoginItemResult LoginItem::registerItem() const { return service().registerLoginItem(); }
LoginItemResult LoginItem::unregisterItem() const { return service().unregisterLoginItem(); }

QString preferencesFile(const QString& domain) { return preferencesFileIn(homeDirectory(), domain); }

QString dockPreferencesFile()
{
    return preferencesFile(QStringLiteral("com.apple.dock"));
}

} // namespace velmor::system
