#include "ui-kit/ViewAppearance.h"

#include "platform/screens/Screens.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QWidget>

namespace velmor {

namespace {

// The appearances forced on views, looked up on every repaint of every view inside them, so kept
// by the view's address rather than as a named property (a lookup by name walks the view's class
// data). A view keeps its entry, empty once the appearance is lifted, until it is destroyed.
QHash<const QObject*, std::optional<screens::Appearance>>& forcedAppearances()
{
    static QHash<const QObject*, std::optional<screens::Appearance>> forced;
    return forced;
}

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
    const auto& forced = forcedAppearances();
    const auto entry = forced.constFind(&view);
    return entry == forced.cend() ? std::nullopt : *entry;
}

screens::Appearance effectiveAppearance(const QWidget& view)
{
    if (!forcedAppearances().isEmpty()) {
        for (const QWidget* w = &view; w; w = w->parentWidget()) {
            if (auto forced = forcedAppearance(*w)) return *forced;
        }
    }
    return screens::effectiveAppearance();
}

void setForcedAppearance(QWidget& view, std::optional<screens::Appearance> appearance)
{
    if (forcedAppearance(view) == appearance) return;
    auto& forced = forcedAppearances();
    if (!forced.contains(&view)) {
        const QObject* key = &view;
        QObject::connect(&view, &QObject::destroyed, [key] { forcedAppearances().remove(key); });
    }
    forced.insert(&view, appearance);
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
