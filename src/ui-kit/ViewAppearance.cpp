#include "ui-kit/ViewAppearance.h"

#include "platform/screens/Screens.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace velmor {

namespace {

const char* const kForcedAppearanceProperty = "velmorForcedAppearance";

QEvent::Type appearanceChangeEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void announce(QWidget& view)
{
    QEvent event(appearanceChangeEventType());
    QCoreApplication::sendEvent(&view, &event);
    for (QWidget* child : view.findChildren<QWidget*>()) QCoreApplication::sendEvent(child, &event);
}

} // namespace

std::optional<screens::Appearance> forcedAppearance(const QWidget& view)
{
    const QVariant raw = view.property(kForcedAppearanceProperty);
    if (!raw.isValid()) return std::nullopt;
    return screens::fromRaw<screens::Appearance>(raw.toString());
}

screens::Appearance effectiveAppearance(const QWidget& view)
{
    for (const QWidget* w = &view; w; w = w->parentWidget()) {
        if (auto forced = forcedAppearance(*w)) return *forced;
    }
    return screens::effectiveAppearance();
}

void setForcedAppearance(QWidget& view, std::optional<screens::Appearance> appearance)
{
    if (forcedAppearance(view) == appearance) return;
    view.setProperty(kForcedAppearanceProperty, appearance ? QVariant(screens::rawValue(*appearance)) : QVariant());
    announce(view);
}

AppearanceObserver::AppearanceObserver(QWidget& view, std::function<void()> changed)
    : QObject(&view), changed(std::move(changed))
{
    view.installEventFilter(this);
    notifications::Center& centre = notifications::defaultCenter();
    systemObservation = notifications::Observation(
        centre, centre.addObserver(notifications::kAppearanceDidChange, [this](const notifications::Notification&) {
            this->changed();
        }));
}

bool AppearanceObserver::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == appearanceChangeEventType() || event->type() == QEvent::ParentChange) changed();
    return false;
}

} // namespace velmor
