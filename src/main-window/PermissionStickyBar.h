#pragma once
#include "platform/notifications/NotificationCenter.h"
#include "services/AppPermission.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace velmor {

// An orange strip with one line per missing permission of a list (in the list's order, dividers
// between): what the missing permission costs and a button that asks for it or opens its pane of
// System Settings. It checks the permissions again each time the application becomes active, and
// after a successful login-item registration; with nothing missing it shows nothing. The main view
// uses it above the dock, 420 pt wide on a rounded card of radius 10 with a shadow. The widget
// covers its parent and draws the strip at frame(); the parent hands it the clicks. Main thread.
class PermissionStickyBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 420;
    static constexpr double kCornerRadius = 10;

    PermissionStickyBar(std::vector<AppPermission> permissions, std::vector<AppPermission> initiallyMissing,
                        QWidget* parent = nullptr);

    // Whether the permission is granted now (Accessibility trust, the screen-capture preflight, the
    // login item enabled).
    static bool isGranted(AppPermission permission);
    // The members of `permissions`, in order, whose granted test fails.
    static std::vector<AppPermission> missingOf(const std::vector<AppPermission>& permissions);

    const std::vector<AppPermission>& permissions() const { return watched; }
    const std::vector<AppPermission>& missing() const { return missingNow; }
    void refresh();

    static QString lineText(AppPermission permission);
    static QString buttonTitle(AppPermission permission);

    // The strip's frame in the parent (its top centre at `topCentre`); empty height with nothing
    // missing.
    void place(QPointF topCentre);
    QRectF frame() const;
    // The frame of the line's button, in the parent.
    std::optional<QRectF> buttonFrame(AppPermission permission) const;
    // A click at a point of the parent: presses the button under it. True when the strip took it.
    bool click(QPointF point);
    // The button's action for the permission's line.
    void press(AppPermission permission);

signals:
    void geometryChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        AppPermission permission;
        QRectF frame; // in the strip
        QRectF icon, text, button;
    };
    std::vector<Line> lines() const;

    std::vector<AppPermission> watched;
    std::vector<AppPermission> missingNow;
    QPointF top;
    notifications::Observation activeObservation;
};

} // namespace velmor
