/*
 * Builds the card's three switches over two kinds of state. The icon switches live in the user
 * defaults, and a change posts a notification whether it comes from a row or from the static
 * setters. The login switch lives in mirror: setLaunchAtLogin moves it, showMirror copies it to
 * the switch and applyLoginItem carries it to the system, which happens only once the card has
 * been shown.
 */
#include "settings/GeneralSection.h"

#include "platform/defaults/Defaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/system/System.h"
#include "services/AppLog.h"
#include "settings/LocalizedToggleRow.h"
#include "settings/SettingsControlRow.h"
#include "settings/SettingsRowTexts.h"
#include "settings/SettingsSwitch.h"

#include <QLabel>

namespace velmor {

namespace {
const QString kShowDock = QStringLiteral("app.showDock");
const QString kShowStatusBar = QStringLiteral("app.showStatusBar");

void store(const QString& key, const QString& notification, bool value)
{
    defaults::set(key, platform::Value(value));
    notifications::defaultCenter().post(notification, platform::Value(value));
}

// A switch row whose every click is announced after it is stored.
SettingsToggleRow* announcingRow(const QString& title, const QString& key, const QString& notification)
{
    auto* row = new LocalizedToggleRow({title, QString(), key, true});
    // QAbstractButton emits clicked for a click but not for setChecked, so a switch moved from
    // code posts nothing here; store() announces the changes made through the setters.
    QObject::connect(row->toggle(), &QAbstractButton::clicked, row, [notification](bool checked) {
        notifications::defaultCenter().post(notification, platform::Value(checked));
    });
    return row;
}
} // namespace

bool GeneralSection::showDock() { return defaults::boolean(kShowDock).value_or(true); }
bool GeneralSection::showStatusBar() { return defaults::boolean(kShowStatusBar).value_or(true); }
void GeneralSection::setShowDock(bool show) { store(kShowDock, kShowDockChanged, show); }
void GeneralSection::setShowStatusBar(bool show) { store(kShowStatusBar, kShowStatusBarChanged, show); }

bool GeneralSection::loginItemEnabled() { return system::loginItem().status() == system::LoginItemStatus::enabled; }

GeneralSection::GeneralSection(QWidget* parent)
    : PreferenceCard(kTitle, kIcon, tint(), std::nullopt, {}, parent), mirror(loginItemEnabled())
{
    auto* texts = new SettingsRowTexts(*this);
    texts->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });

    loginToggle = new SettingsSwitch;
    auto* login = new SettingsControlRow(QString(), QString(), loginToggle);
    login->setObjectName(kLoginItemId);
    texts->text(QStringLiteral("开机启动"), [login](const QString& title) { login->setTitleTexts(title, QString()); });
    // showMirror moves the switch with setChecked, which emits no clicked, so putting it back does
    // not call setLaunchAtLogin again.
    connect(loginToggle, &QAbstractButton::clicked, this, [this](bool checked) { setLaunchAtLogin(checked); });
    showMirror();
    addRow(login);

    dock = announcingRow(QStringLiteral("在程序坞显示图标"), kShowDock, kShowDockChanged);
    statusBar = announcingRow(QStringLiteral("在状态栏显示图标"), kShowStatusBar, kShowStatusBarChanged);
    addRow(dock);
    addRow(statusBar);
}

void GeneralSection::showMirror()
{
    loginToggle->setChecked(mirror);
    loginToggle->update();
}

void GeneralSection::setLaunchAtLogin(bool enabled)
{
    if (enabled == mirror) return showMirror();
    mirror = enabled;
    showMirror();
    if (appeared) applyLoginItem(enabled);
}

void GeneralSection::applyLoginItem(bool enabled)
{
    const system::LoginItem item = system::loginItem();
    const system::LoginItemResult result = enabled ? item.registerItem() : item.unregisterItem();
    if (result.ok) {
        appLog(QStringLiteral("[GeneralSection] 开机启动设置变更 enabled=") + logBool(enabled));
        return;
    }
    // Suppose turning on is refused: mirror is true and the status reads false, so changed is
    // true, mirror becomes false and unregisterItem is called. If that is refused too, the status,
    // still false, equals the mirror and the recursion stops.
    const bool status = loginItemEnabled();
    const bool changed = status != mirror;
    mirror = status;
    showMirror();
    appLog(QStringLiteral("[GeneralSection] 开机启动设置失败 enabled=%1 error=%2").arg(logBool(enabled), result.error));
    // The reset is a change of the mirror like any other, so it applies the item once more.
    if (changed) applyLoginItem(status);
}

void GeneralSection::showEvent(QShowEvent* event)
{
    PreferenceCard::showEvent(event);
    // On the first show appeared is still false, so a status that moved since construction only
    // updates the mirror; setting the flag before this line would register or unregister the item
    // merely because the card opened. On later shows a differing status is also applied.
    setLaunchAtLogin(loginItemEnabled());
    appeared = true;
}

} // namespace velmor
