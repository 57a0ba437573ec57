#pragma once
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"
#include "split/SplitLayoutKind.h"

#include <QString>

#include <array>
#include <map>
#include <optional>

namespace velmor {

// The quick keys that pick a split layout while a split popup is open, F1 … F9 by default, off
// until "switcherSplitQuickKey.enabled" is on. Every read goes to the user defaults; any thread.
enum class SwitcherSplitQuickKey { left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight, maximize };

QString rawValue(SwitcherSplitQuickKey key);
const std::array<SwitcherSplitQuickKey, 9>& allSwitcherSplitQuickKeys();

QString keyCodeDefaultsKey(SwitcherSplitQuickKey key);
QString modifiersDefaultsKey(SwitcherSplitQuickKey key);
SplitLayoutKind layoutKind(SwitcherSplitQuickKey key);
// The case's name in the interface language ("左半" … "全屏").
QString title(SwitcherSplitQuickKey key);
bool isSplitQuickKeyEnabled();
// The stored key code when present and not negative, else the case's F-key.
events::KeyCode keyCode(SwitcherSplitQuickKey key);
// The stored modifiers (the four) when both of the case's entries are stored, else none.
events::ModifierFlags modifiers(SwitcherSplitQuickKey key);

// The layout a key means with these modifiers held besides the trigger's (masked to the four): among
// the cases on the key, the one whose modifiers are all held with the most bits (the earlier on a
// tie); else the first without modifiers, which matches whatever is held; else none. None while
// the master switch is off.
std::optional<SplitLayoutKind> matchingLayoutKind(events::KeyCode keyCode, events::ModifierFlags modifiers);

// Binds the layout to the key and modifiers (masked to the four). Every other layout whose binding
// (stored or default key, stored modifiers or none) is exactly that one loses its stored entries and
// falls back to its F-key; a layout on its default F-key with nothing stored keeps it, so two
// layouts may then share a key and the popup's tie rule picks the earlier.
void save(events::KeyCode keyCode, events::ModifierFlags modifiers, SwitcherSplitQuickKey key);
// The caption of the kind's quick key: its modifier symbols and key name ("⌘F1"); "" when no case
// has the kind's raw value.
QString keyLabel(SplitLayoutKind kind);

// The function-key code of a media key's type (system-defined events, subtype 8) and of the special
// top-row keys some keyboards send in place of F3 … F6.
const std::map<int, events::KeyCode>& mediaKeyFunctionKeys();
const std::map<events::KeyCode, events::KeyCode>& specialKeyFunctionKeys();

} // namespace velmor
