/*
 * Registers the launcher's hot keys and passes their presses and releases on to the functions in
 * switcherLink(). A full rebuild first clears the tokens and the Command-Tab blocker, then claims
 * the all-apps combination, then the apps' keys, and starts the window monitor last. That order
 * settles conflicts: the registry refuses a combination already in its table, so an all-apps key
 * held there wins over an app that wants the same one. The callbacks are static and carry copies
 * of their values, so they need neither this object nor the app list to stay alive.
 */
#include "launcher/DockLaunchHotkeyManager.h"

#include "inventory/AppWindowMonitor.h"
#include "launcher/AllAppsCommandTabBlocker.h"
#include "launcher/KeyDisplay.h"
#include "launcher/SwitcherLink.h"
#include "platform/Diagnostics.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/Events.h"
#include "services/AppLog.h"
#include "services/AppServices.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "thumbnails/AXWindowReaders.h"

#include <QStringList>

namespace velmor {

using namespace events;

namespace {

// Command-Tab as the tap sees it: command without option or control; shift is not looked at.

const QString kAllAppsOwner = QStringLiteral("switcher.allApps");

// The prefix keeps an app's owner name apart from the all-apps owner. The registry logs owners and
// compares them when isRegistered() is told to ignore one.
QString appOwner(const QString& bundleID) { return QStringLiteral("app.") + bundleID; }

// A window the switcher offers: a window that is minimized or standard, read in that order.
bool isSwitchableWindowElement(const ax::Element& element)
{
    // The role test comes first and rejects whatever is not a window. A minimized window then
    // passes without being asked whether it is standard.
    if (!axIsWindowRole(element)) return false;
    return axWindowIsMinimized(element) || axIsStandardWindow(element);
}

} // namespace

DockLaunchHotkeyManager& DockLaunchHotkeyManager::shared()
{
    return AppServices::current().shared<DockLaunchHotkeyManager>();
}

DockLaunchHotkeyManager::~DockLaunchHotkeyManager() = default;

uint32_t DockLaunchHotkeyManager::carbonModifiers(ModifierFlags flags) { return events::carbonModifiers(flags); }

void DockLaunchHotkeyManager::registerAll(const std::vector<DockApp>& apps)
{
    // The tokens and the registry's table have no lock, so the rebuild must stay on the main
    // thread.
    VELMOR_CHECK(dispatch::isMainThread(), return);
    // The old entries must go before the new ones come: an unchanged combination would otherwise
    // be refused as a conflict with its own earlier registration.
    unregisterAll();
    registerAllAppsHotkey();

    GlobalHotkeyRegistry& registry = GlobalHotkeyRegistry::shared();
    QStringList watched;
    tokens.reserve(apps.size());
    for (const DockApp& app : apps) {
        if (!app.hasHotkey()) {
            // The empty slot keeps tokens[i] paired with apps[i]: if only the second of three apps
            // lacks a key, the slots are token, none, token.
            tokens.emplace_back(std::nullopt);
            continue;
        }
        // Key code 0 with modifiers is the A key: it registers like any other.
        auto token = registry.registerHotkey(
            app.keyCode, carbonModifiers(app.modifiers), appOwner(app.bundleID), {},
            [bundleID = app.bundleID, path = app.path, keyCode = app.keyCode, modifiers = app.modifiers](bool pressed) {
                handleAppHotkey(pressed, bundleID, path, keyCode, modifiers);
            });
        if (!token) {
            appLog(QStringLiteral("[DockLaunchHotkeyManager] 热键注册失败 app=%1 key=%2").arg(app.name, app.keyDisplay));
        }
        // A refused registration also takes a slot, an empty one. Its app is still watched,
        // because the watch list depends on having a hot key, not on getting it registered.
        tokens.push_back(token);
        watched.append(app.bundleID);
    }

    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    // The test is handed over before start(), so the monitor already has it when it begins with
    // the new list, which is empty when no app has a key.
    monitor.setIsSwitchableWindow(isSwitchableWindowElement);
    traceEntry(QStringLiteral("AppWindowMonitor.start"), [&] {
        platform::ValueArray ids;
        for (const QString& id : watched) ids.emplace_back(id);
        return platform::ValueDict{{QStringLiteral("bundleIDs"), platform::Value(std::move(ids))}};
    });
    monitor.start(watched);
}

void DockLaunchHotkeyManager::unregisterAll()
{
    GlobalHotkeyRegistry& registry = GlobalHotkeyRegistry::shared();
    for (const auto& token : tokens)
        if (token) registry.unregister(token);
    tokens.clear();
    if (allAppsToken) {
        registry.unregister(allAppsToken);
        allAppsToken.reset();
    }
    // Done whichever route the all-apps key took, since allAppsToken is empty when the blocker
    // handles it.
    AllAppsCommandTabBlocker::shared().uninstall();
}

void DockLaunchHotkeyManager::registerAllAppsHotkey()
{
    // A rejected setting is only logged; the work goes on with the key code and modifiers that the
    // settings return below.
    if (const std::optional<QString> rejection = SwitcherSettings::allAppsHotkeyRejection())
        appLog(QStringLiteral("[DockLaunchHotkeyManager] 全 App 组合键设置无效 %1，改用 ⌘Tab").arg(*rejection));
    const std::optional<uint16_t> keyCode = SwitcherSettings::allAppsHotkeyKeyCode();
    const ModifierFlags modifiers = SwitcherSettings::allAppsHotkeyModifiers();
    // A cleared setting ends here, with allAppsToken empty and the blocker not installed, provided
    // the caller removed the previous key first.
    if (!keyCode) {
        appLog(QStringLiteral("[DockLaunchHotkeyManager] 全 App 组合键已清空，不注册"));
        return;
    }
    // The mask leaves shift out: Command-Shift-Tab takes this route as well, while
    // Command-Option-Tab goes to the registry.
    if (*keyCode == key::kTab && (modifiers & kCommandOptionControlMask) == kCommandFlag) {
        AllAppsCommandTabBlocker& blocker = AllAppsCommandTabBlocker::shared();
        blocker.install();
        // Installing can fail, so the result is checked; on failure the same combination falls
        // through to the registry.
        if (blocker.isInstalled) return;
        appLog(QStringLiteral("[DockLaunchHotkeyManager] ⌘Tab 拦截 tap 不可用，回退 Carbon 注册"));
    }
    const KeyCode code = *keyCode;
    // The empty gate means that no press is held back. The assignment overwrites the old token, so
    // the old entry must be unregistered beforehand or nothing here could remove it.
    allAppsToken = GlobalHotkeyRegistry::shared().registerHotkey(
        code, carbonModifiers(modifiers), kAllAppsOwner, {},
        [code, modifiers](bool pressed) { handleAllAppsHotkey(pressed, code, modifiers); });
    const QString display = hotkeyDisplayText(code, modifiers);
    if (allAppsToken) {
        appLog(QStringLiteral("[DockLaunchHotkeyManager] 全 App 组合键注册成功 key=%1").arg(display));
    } else {
        appLog(QStringLiteral("[DockLaunchHotkeyManager] 全 App 组合键注册失败 keyCode=%1 modifiers=%2 key=%3")
                   .arg(code)
                   .arg(modifiers)
                   .arg(display));
    }
}

void DockLaunchHotkeyManager::reregisterAllAppsHotkey()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    GlobalHotkeyRegistry& registry = GlobalHotkeyRegistry::shared();
    if (allAppsToken) {
        traceEntry(QStringLiteral("GlobalHotkeyRegistry.unregister"), [&] {
            // The owner is looked up before unregister() erases the entry; an identifier that is
            // no longer in the table is traced with an empty owner.
            const auto entry = registry.entries().find(allAppsToken->id);
            const QString owner = entry == registry.entries().end() ? QString() : entry->second.owner;
            return platform::ValueDict{{QStringLiteral("owner"), platform::Value(owner)}};
        });
        registry.unregister(allAppsToken);
        allAppsToken.reset();
    }
    traceEntry(QStringLiteral("AllAppsCommandTabBlocker.uninstall"));
    // Removed even if the new combination is Command-Tab again; registerAllAppsHotkey() then
    // installs it anew.
    AllAppsCommandTabBlocker::shared().uninstall();
    traceEntry(QStringLiteral("registerAllAppsHotkey"));
    registerAllAppsHotkey();
}

void DockLaunchHotkeyManager::handleAppHotkey(bool pressed, const QString& bundleID, const QString& path,
                                              KeyCode keyCode, ModifierFlags modifiers)
{
    // The link is read at each event, so the functions set at that moment are used; an unset one
    // makes the event do nothing.
    const SwitcherLink& switcher = switcherLink();
    if (pressed) {
        if (switcher.appHotkeyPressed) switcher.appHotkeyPressed(bundleID, path, keyCode, modifiers);
    } else if (switcher.triggerKeyUp) {
        switcher.triggerKeyUp(keyCode);
    }
}

void DockLaunchHotkeyManager::handleAllAppsHotkey(bool pressed, KeyCode keyCode, ModifierFlags modifiers)
{
    const SwitcherLink& switcher = switcherLink();
    if (pressed) {
        if (switcher.allAppsHotkeyPressed) switcher.allAppsHotkeyPressed(keyCode, modifiers);
    } else if (switcher.triggerKeyUp) {
        switcher.triggerKeyUp(keyCode);
    }
}

} // namespace velmor
