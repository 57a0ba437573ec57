#pragma once
// The tutorial's four lessons, in the order they are taught. Logs number them from 1 (raw value + 1);
// dumps print them by case name. Pure, any thread.

#include <QString>

#include <array>
#include <optional>

namespace velmor {

enum class FirstLaunchStep { allAppsHotkey = 0, switchApp = 1, minimize = 2, close = 3 };

inline constexpr std::array<FirstLaunchStep, 4> kAllFirstLaunchSteps{
    FirstLaunchStep::allAppsHotkey, FirstLaunchStep::switchApp, FirstLaunchStep::minimize, FirstLaunchStep::close};

inline int rawValue(FirstLaunchStep step) { return int(step); }
// None outside 0…3.
std::optional<FirstLaunchStep> firstLaunchStepFromRaw(int raw);
// "allAppsHotkey", "switchApp", "minimize", "close".
QString caseName(FirstLaunchStep step);

} // namespace velmor
