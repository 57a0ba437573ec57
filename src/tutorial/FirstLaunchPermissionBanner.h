#pragma once
// The orange warning at the head of the tutorial bubble while permissions the tutorial needs are
// missing: "Velmor 未准备就绪", one wrapping line per missing permission in the order given, and
// "前往设置", which opens the first listed permission's System Settings pane (nothing when the list
// is empty). The icon and the button stay at the top while the lines wrap. The button never takes
// keyboard focus, so keys still reach the tutorial's monitors. Main thread.

#include "services/AppPermission.h"
#include "ui-kit/ViewAppearance.h"

#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace velmor {

class HintText;

class FirstLaunchPermissionBanner : public QWidget {
public:
    // What the user loses without the permission, in the interface language.
    static QString explanation(AppPermission permission);

    FirstLaunchPermissionBanner(std::vector<AppPermission> missing, std::function<void(AppPermission)> onOpenSettings,
                                QWidget* parent = nullptr);

    const std::vector<AppPermission>& missing() const { return listed; }
    void setMissing(std::vector<AppPermission> missing);
    QPushButton* settingsButton() const { return button; }
    // The explanatory lines shown now, in order.
    std::vector<HintText*> lines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Icon;
    void openSettings();

    std::vector<AppPermission> listed;
    std::function<void(AppPermission)> onOpenSettings;
    QVBoxLayout* texts = nullptr;
    std::vector<HintText*> lineViews;
    QPushButton* button = nullptr;
    AppearanceObserver appearance;
};

} // namespace velmor
