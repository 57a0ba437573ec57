#pragma once
// The appearance a view draws in: the one forced on the view or on its nearest ancestor that has
// one (as a glass with a named appearance, or a window, forces it on everything inside), else the
// system's effective appearance. Main thread.

#include "platform/notifications/NotificationCenter.h"
#include "platform/screens/Appearance.h"

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace velmor {

screens::Appearance effectiveAppearance(const QWidget& view);

// Forces an appearance on the view and everything inside it (none: inherit again). Every
// AppearanceObserver inside hears of it at once.
void setForcedAppearance(QWidget& view, std::optional<screens::Appearance> appearance);
std::optional<screens::Appearance> forcedAppearance(const QWidget& view);

// Calls `changed` on main whenever the appearance its view draws in may have changed: the system's
// appearance or accent colour changed, a forced appearance on the view or an ancestor was set, or
// the view moved to another parent. A member of the view; destroying it ends the observation.
class AppearanceObserver : public QObject {
public:
    AppearanceObserver(QWidget& view, std::function<void()> changed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> changed;
    notifications::Observation systemObservation;
};

} // namespace velmor
