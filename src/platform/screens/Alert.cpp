/*
 * Collects an alert's content in an AlertSpec, which runModal() hands to the windowing to show.
 */
#include "platform/screens/Alert.h"

#include "platform/screens/Windowing.h"

namespace velmor::screens {

int Alert::addButton(const QString& title)
{
    // The list is tested before the push, so only the first button gets Return.
    spec.buttons.push_back({title, spec.buttons.empty() ? QStringLiteral("\r") : QString()});
    return int(spec.buttons.size()) - 1;
}

void Alert::setKeyEquivalent(int buttonIndex, const QString& key)
{
    if (buttonIndex < 0 || buttonIndex >= int(spec.buttons.size())) return;
    spec.buttons[size_t(buttonIndex)].keyEquivalent = key;
}

int Alert::runModal() { return windowing().runModalAlert(spec); }

} // namespace velmor::screens
