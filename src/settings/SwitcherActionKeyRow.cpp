#include "settings/SwitcherActionKeyRow.h"

#include "services/LocalizationObserver.h"
#include "ui-kit/HotkeyRecordField.h"

namespace velmor {

SwitcherActionKeyRow::SwitcherActionKeyRow(SwitcherActionKey action, QWidget* parent)
    : SettingsRow(velmor::title(action), helpText(action), kMinimumSpacing, parent), key(action), shownText(velmor::displayText(action))
{
    setObjectName(QStringLiteral("switcherAction.") + rawValue(action));
    recordField = new HotkeyRecordField(
        {.displayText = shownText,
         .mode = action == SwitcherActionKey::reverse ? KeyRecorder::Mode::modifierOnly : KeyRecorder::Mode::singleKey,
         .recordsEscape = true,
         .onRecorded = [this](events::KeyCode keyCode, events::ModifierFlags modifiers) { record(keyCode, modifiers); },
         .onCleared = [this] { clear(); }},
        this);
    setControl(recordField);
    keyCodeObservation = defaults::Observation(defaults::observe(keyCodeDefaultsKey(action), [this] { refresh(); }));
    modifiersObservation = defaults::Observation(defaults::observe(modifiersDefaultsKey(action), [this] { refresh(); }));
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] { relocalize(); });
}

void SwitcherActionKeyRow::record(events::KeyCode keyCode, events::ModifierFlags modifiers)
{
    save(key == SwitcherActionKey::reverse ? events::KeyCode(0) : keyCode, modifiers, key);
    refresh();
}

void SwitcherActionKeyRow::clear()
{
    defaults::set(keyCodeDefaultsKey(key), platform::Value(int64_t(-1)));
    defaults::remove(modifiersDefaultsKey(key));
    refresh();
}

void SwitcherActionKeyRow::refresh()
{
    const QString text = velmor::displayText(key);
    if (text == shownText) return;
    shownText = text;
    HotkeyRecordField::Inputs inputs = recordField->inputs();
    inputs.displayText = shownText;
    recordField->setInputs(std::move(inputs));
}

void SwitcherActionKeyRow::relocalize()
{
    setTitleTexts(velmor::title(key), helpText(key));
    // The field's own texts ("录制", the prompts) are looked up as it draws and measures.
    recordField->setInputs(recordField->inputs());
}

} // namespace velmor
