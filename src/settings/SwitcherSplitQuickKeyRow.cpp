/*
 * Shows and changes one split layout's quick key: record() saves the new key and clear() removes
 * both stored values, and each then calls refresh() so the row is brought up to date.
 */
#include "settings/SwitcherSplitQuickKeyRow.h"

#include "launcher/KeyDisplay.h"
#include "services/NumberFormat.h"

namespace velmor {

QString SwitcherSplitQuickKeyRow::keyText(SwitcherSplitQuickKey key)
{
    return shownHotkey(keyCode(key), modifiers(key));
}

// The base is built before the member key, so the text functions capture the parameter layoutKey
// by value instead of reading key.
SwitcherSplitQuickKeyRow::SwitcherSplitQuickKeyRow(SwitcherSplitQuickKey layoutKey, QWidget* parent)
    : SettingsRecordRow({[layoutKey] { return velmor::title(layoutKey); },
                         [layoutKey] { return localizedTextFormat(kHelpFormat, velmor::title(layoutKey)); },
                         [layoutKey] { return keyText(layoutKey); }},
                        KeyRecorder::Mode::singleKey, {keyCodeDefaultsKey(layoutKey), modifiersDefaultsKey(layoutKey)}, parent),
      key(layoutKey)
{
    setObjectName(QStringLiteral("switcherSplitQuickKey.") + rawValue(layoutKey));
}

void SwitcherSplitQuickKeyRow::record(events::KeyCode keyCode, events::ModifierFlags modifiers)
{
    save(keyCode, modifiers, key);
    refresh();
}

void SwitcherSplitQuickKeyRow::clear()
{
    defaults::remove(keyCodeDefaultsKey(key));
    defaults::remove(modifiersDefaultsKey(key));
    refresh();
}

} // namespace velmor
