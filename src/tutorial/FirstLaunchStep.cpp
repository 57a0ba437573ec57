/*
 * Converts a raw number to a tutorial step and a step to its printed name.
 */
#include "tutorial/FirstLaunchStep.h"

namespace velmor {

std::optional<FirstLaunchStep> firstLaunchStepFromRaw(int raw)
{
    for (FirstLaunchStep step : kAllFirstLaunchSteps)
        if (rawValue(step) == raw) return step;
    return std::nullopt;
}

QString caseName(FirstLaunchStep step)
{
    switch (step) {
    case FirstLaunchStep::allAppsHotkey: return QStringLiteral("allAppsHotkey");
    case FirstLaunchStep::switchApp: return QStringLiteral("switchApp");
    case FirstLaunchStep::minimize: return QStringLiteral("minimize");
    case FirstLaunchStep::close: return QStringLiteral("close");
    }
    // Reached only by a value without a case, such as FirstLaunchStep(7); the name is then empty.
    return {};
}

} // namespace velmor
