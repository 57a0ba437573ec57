/*
 * Keeps the flag in memory and passes each real change on to its observers, in the order they
 * registered.
 */
#include "settings/IgnoredAppsPickerFlag.h"

namespace velmor {

void IgnoredAppsPickerFlag::setPresented(bool value)
{
    if (value == presented) return;
    presented = value;
    // The loop runs over a copy, so a callback may register another observer without invalidating
    // the iteration.
    const std::vector<Observer> now = observers;
    for (const Observer& observer : now)
        if (observer.context) observer.changed(value);
}

void IgnoredAppsPickerFlag::observe(QObject* context, std::function<void(bool presented)> changed)
{
    observers.push_back({context, std::move(changed)});
}

} // namespace velmor
