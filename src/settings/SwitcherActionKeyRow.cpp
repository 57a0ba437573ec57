/*
 * Gives the base row lambdas that look up one action's title, help and key text, and carries what
 * is recorded or cleared to that action's stored key. Both changes end in refresh().
 */
#include "settings/SwitcherActionKeyRow.h"

namespace velmor {

SwitcherActionKeyRow::SwitcherActionKeyRow(SwitcherActionKey action, QWidget* parent)
    : SettingsRecordRow({[action] { return velmor::title(action); }, [action] { return helpText(action); },
                         [action] { return velmor::displayText(action); }},
                        action == SwitcherActionKey::reverse ? KeyRecorder::Mode::modifierOnly : KeyRecorder::Mode::singleKey,
                        {keyCodeDefaultsKey(action), modifiersDefaultsKey(action)}, parent),
      key(action)
{
    setObjectName(QStringLiteral("switcherAction.") + rawValue(action));
}

void SwitcherActionKeyRow::record(events::KeyCode keyCode, events::ModifierFlags modifiers)
{
    // The reverse action is held by modifiers alone, so its key code is replaced by 0 whatever
    // arrives.
    save(key == SwitcherActionKey::reverse ? events::KeyCode(0) : keyCode, modifiers, key);
    refresh();
}

void SwitcherActionKeyRow::clear()
{
    // The key code stays present as -1, while the modifiers entry is removed altogether.
    defaults::set(keyCodeDefaultsKey(key), platform::Value(int64_t(-1)));
    defaults::remove(modifiersDefaultsKey(key));
    refresh();
}

} // namespace velmor
