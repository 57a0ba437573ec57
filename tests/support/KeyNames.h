#pragma once
// The keys and modifiers the switcher's tests press, by short names shared by every test file.

#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

namespace velmor::test {

inline constexpr events::KeyCode kTab = events::key::kTab, kEsc = events::key::kEscape;
inline constexpr events::ModifierFlags kShift = events::kShiftFlag, kOpt = events::kOptionFlag,
                                       kCmd = events::kCommandFlag;

} // namespace velmor::test
