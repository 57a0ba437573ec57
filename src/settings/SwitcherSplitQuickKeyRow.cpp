#include "settings/SwitcherSplitQuickKeyRow.h"

#include "launcher/KeyDisplay.h"
#include "services/LocalizationObserver.h"
#include "services/NumberFormat.h"
#include "ui-kit/HotkeyRecordField.h"

namespace velmor {

namespace {

QString splitRowHelp(SwitcherSplitQuickKey key)
{
    return localizedTextFormat(SwitcherSplitQuickKeyRow::kHelpFormat, title(key));
}

} // namespace

QString SwitcherSplitQuickKeyRow::keyText(SwitcherSplitQuickKey key)
{
    return modifierSymbols(modifiers(key)) + keyDisplayName(keyCode(key));
}

SwitcherSplitQuickKeyRow::SwitcherSplitQuickKeyRow(SwitcherSplitQuickKey layoutKey, QWidget* parent)
    : SettingsRow(velmor::title(layoutKey), splitRowHelp(layoutKey), kMinimumSpacing, parent), key(layoutKey),
      shownText(keyText(layoutKey))
{
    setObjectName(QStringLiteral("switcherSplitQuickKey.") + rawValue(layoutKey));
    recordField = new HotkeyRecordField(
        {.displayText = shownText,
         .mode = KeyRecorder::Mode::singleKey,
         .recordsEscape = true,
         .onRecorded = [this](events::KeyCode keyCode, events::ModifierFlags modifiers) { record(keyCode, modifiers); },
         .onCleared = [this] { clear(); }},
        this);
    setControl(recordField);
    keyCodeObservation = defaults::Observation(defaults::observe(keyCodeDefaultsKey(layoutKey), [this] { refresh(); }));
    modifiersObservation = defaults::Observation(defaults::observe(modifiersDefaultsKey(layoutKey), [this] { refresh(); }));
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] { relocalize(); });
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

void SwitcherSplitQuickKeyRow::refresh()
{
    const QString text = keyText(key);
    if (text == shownText) return;
    shownText = text;
    HotkeyRecordField::Inputs inputs = recordField->inputs();
    inputs.displayText = shownText;
    recordField->setInputs(std::move(inputs));
}

void SwitcherSplitQuickKeyRow::relocalize()
{
    setTitleTexts(velmor::title(key), splitRowHelp(key));
    recordField->setInputs(recordField->inputs());
}

} // namespace velmor
