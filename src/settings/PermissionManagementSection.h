#pragma once
// The permissions card of the settings: one row per permission it is given, each showing whether
// the permission is granted ("已授权") or offering "申请权限".
//
// The card checks the permissions (`granted`) when it is shown and each time the application
// becomes active while it is on screen, but only when more than 2 s passed since the last such
// automatic check (`lastAutoRefresh`, the dispatch clock); the refresh button in its header checks
// at once, always. A request asks for the permission and, when the request was not made (the
// one-time system prompt is used up, or the login item could not be registered), sends the user to
// the permission's System Settings pane; 0.8 s later it checks again, harmlessly when the card is
// gone by then. Where the desktop guards no window behind a permission (no
// system::Capability::accessPermissions), the page lists none: the card says so in one line
// instead, without the refresh button and the footer. Texts follow the interface language in place;
// the state survives. Main thread.

#include "platform/dispatch/Dispatch.h"
#include "platform/notifications/NotificationCenter.h"
#include "services/AppPermission.h"
#include "ui-kit/PreferenceCard.h"

#include <QLabel>

#include <set>
#include <vector>

namespace velmor {

class PermissionRow;
class SettingsSymbolButton;

class PermissionManagementSection : public PreferenceCard {
public:
    // The settings page shows Accessibility and Screen Recording, where the desktop has them.
    static std::vector<AppPermission> pagePermissions();

    explicit PermissionManagementSection(std::vector<AppPermission> permissions = pagePermissions(),
                                         std::optional<dispatch::Seconds> lastAutoRefresh = std::nullopt,
                                         QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("权限管理");
    static inline const QString kIcon = QStringLiteral("lock.shield.fill");
    static inline const QString kFooter = QStringLiteral("授权后可使用完整功能，权限可随时在系统设置中关闭。");
    static QColor tint() { return QColor::fromRgbF(0.36f, 0.62f, 0.95f); }
    static inline const QString kRefreshId = QStringLiteral("permissions.refresh");
    static inline const QString kNoPermissionsText =
        QStringLiteral("X11 不需要任何权限：任何程序都可以读取和操作其他程序的窗口。");
    static inline const QString kNoPermissionsId = QStringLiteral("permissions.none");
    static constexpr dispatch::Seconds kAutoRefreshInterval = 2.0;
    static constexpr dispatch::Seconds kRecheckDelay = 0.8;
    // The distant past of the clock: the first automatic check always runs.
    static constexpr dispatch::Seconds kDistantPast = -63114076800.0;

    const std::vector<AppPermission>& permissions() const { return shown; }
    const std::set<AppPermission>& granted() const { return grantedNow; }
    dispatch::Seconds lastAutoRefresh() const { return lastAuto; }

    // Evaluates every permission now and shows the result.
    void check();
    // The check, unless the last automatic one ran 2 s ago or less.
    void autoRefresh();
    // The request button of a row.
    void request(AppPermission permission);
    // Asks for the permission; sends the user to System Settings when the request was not made.
    static void requestPermission(AppPermission permission);

    SettingsSymbolButton* refreshButton() const { return refresh; }
    const std::vector<PermissionRow*>& rows() const { return rowViews; }
    // The line shown in place of the rows where no permission exists; null elsewhere.
    QLabel* noPermissionsNote() const { return noPermissions; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::vector<AppPermission> shown;
    std::set<AppPermission> grantedNow;
    dispatch::Seconds lastAuto;
    SettingsSymbolButton* refresh;
    std::vector<PermissionRow*> rowViews;
    QLabel* noPermissions = nullptr;
    notifications::Observation activeObservation;
};

} // namespace velmor
