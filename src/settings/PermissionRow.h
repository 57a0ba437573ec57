#pragma once
// One permission of the permissions card: its title at 13 points with, at the trailing end, either
// "已授权" with the green check mark or the "申请权限" button, and its description at 10 points
// below, 3 points apart, 12 points above and below. Named "permission." + the case name. Texts
// follow the interface language in place. Main thread.

#include "services/AppPermission.h"

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace velmor {

class SettingsPushButton;

class PermissionRow : public QWidget {
public:
    explicit PermissionRow(AppPermission permission, QWidget* parent = nullptr);

    static constexpr int kVerticalPadding = 12;
    static constexpr int kLineSpacing = 3;
    static constexpr double kTitlePoints = 13;
    static constexpr double kDescriptionPoints = 10;
    static constexpr double kGrantedPoints = 11;

    // The texts of each permission, through L().
    static QString title(AppPermission permission);
    static QString description(AppPermission permission);

    AppPermission permission() const { return shown; }
    bool granted() const { return isGranted; }
    void setGranted(bool granted);
    // The request button; hidden while granted.
    SettingsPushButton* requestButton() const { return request; }
    QWidget* grantedBadge() const { return badge; }
    QLabel* titleLabel() const { return titleText; }
    QLabel* descriptionLabel() const { return descriptionText; }

private:
    void relocalize();
    void followAppearance();

    AppPermission shown;
    bool isGranted = false;
    QLabel* titleText;
    QLabel* descriptionText;
    QWidget* badge;
    SettingsPushButton* request;
};

} // namespace velmor
