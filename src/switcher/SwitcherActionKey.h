#pragma once
// The action keys of a switcher session: while the trigger hot key is held, a further key (with the
// modifiers held besides the trigger's) reverses the travel, batch-processes the cards, closes,
// minimizes, full-screens, split-tiles or hides the highlighted card, or cancels the session.
//
// Each action keeps two integers in the user defaults, "switcherAction.<raw value>.keyCode" (−1: no
// key) and "switcherAction.<raw value>.modifiers" (shift, control, option, command only). Every
// reader goes through the functions below and nothing is cached, so a binding saved in the settings
// counts from the next key press. They read the defaults afresh at every call; only save() writes.
// Main thread in practice; the defaults make them safe on any thread.

#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace velmor {

// The case order is the order of iteration everywhere and breaks ties in matching.
enum class SwitcherActionKey { reverse, batchAction, close, minimize, maximize, split, hide, cancel };

QString rawValue(SwitcherActionKey action);

template <class E>
std::optional<E> fromRaw(const QString& raw);
template <>
std::optional<SwitcherActionKey> fromRaw<SwitcherActionKey>(const QString& raw);

// Every action in case order.
const std::array<SwitcherActionKey, 8>& allSwitcherActionKeys();

QString keyCodeDefaultsKey(SwitcherActionKey action);
QString modifiersDefaultsKey(SwitcherActionKey action);

// The batch action stored with key code −1 and modifiers: a binding to a modifier alone, which no
// part of the system writes; it reads like the default binding (A without modifiers).
bool isModifierOnlyBinding(SwitcherActionKey action);

// The key the action answers to; below 0: none (a cleared binding, and `reverse`, which has
// modifiers only). A stored code above 65535 is no key code at all and reads as no binding.
int64_t keyCode(SwitcherActionKey action);
// Shift, control, option and command bits only. `reverse` without a stored entry: shift.
events::ModifierFlags modifiers(SwitcherActionKey action);
// The key as a key code; none for `reverse` and for an action without a key.
std::optional<events::KeyCode> recordedKeyCode(SwitcherActionKey action);

// What a settings row shows: the modifiers followed by the key's name, as the desktop names them
// ("⇧W", "Shift+W"); for `reverse` its first modifier in the order ⌃ ⌥ ⇧ ⌘ alone; empty without a
// binding.
QString displayText(SwitcherActionKey action);
// The settings row's title and help text in the interface language.
QString title(SwitcherActionKey action);
QString helpText(SwitcherActionKey action);

// Binds the action to the key and modifiers (masked to the four). The new binding always wins: any
// other action bound to exactly the same key and modifiers is cleared. `reverse` keeps modifiers
// only and clears nothing.
void save(events::KeyCode keyCode, events::ModifierFlags modifiers, SwitcherActionKey action);

// The display texts of every action that has a key, in case order (`reverse` left out).
QStringList reservedKeyDisplayTexts();

// The first action in case order whose key is this one, modifiers not compared; never `reverse`.
std::optional<SwitcherActionKey> matchingActionIgnoringModifiers(events::KeyCode keyCode);
// The action a key press means with these modifiers held (besides the trigger's): among the actions
// on this key, the one whose modifiers are all held with the most bits (the earlier on a tie); else
// the first without modifiers, which matches whatever is held; else none. Never `reverse`.
std::optional<SwitcherActionKey> matchingAction(events::KeyCode keyCode, events::ModifierFlags modifiers);

} // namespace velmor
