#pragma once
// The action keys of a switcher session and the keys they are bound to in the user defaults
// ("switcherAction.<raw value>.keyCode" and ".modifiers"). Stored by their raw values.

#include "platform/events/KeyCodes.h"

#include <QString>

#include <optional>

namespace velmor {

enum class SwitcherActionKey { reverse, batchAction, close, minimize, maximize, split, hide, cancel };

QString rawValue(SwitcherActionKey action);

template <class E>
std::optional<E> fromRaw(const QString& raw);
template <>
std::optional<SwitcherActionKey> fromRaw<SwitcherActionKey>(const QString& raw);

// The action bound to a key, modifiers not compared; none when no action uses it. Tried in the
// order batchAction, close, minimize, maximize, split, hide, cancel (reverse, a modifier-only
// action, never matches); the first match wins. Reads the user defaults at every call; any thread.
std::optional<SwitcherActionKey> matchingActionIgnoringModifiers(events::KeyCode keyCode);

} // namespace velmor
