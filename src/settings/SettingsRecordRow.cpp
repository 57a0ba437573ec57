/*
 * Ties a record field to storage that a subclass writes. Recordings and clears go out through the
 * virtual record and clear, and a change of an observed defaults key comes back through refresh,
 * which reads the key text again.
 */
#include "settings/SettingsRecordRow.h"

#include "services/LocalizationObserver.h"
#include "ui-kit/HotkeyRecordField.h"

namespace velmor {

SettingsRecordRow::SettingsRecordRow(Texts rowTexts, KeyRecorder::Mode mode, const QStringList& storedUnder, QWidget* parent)
    : SettingsRow(rowTexts.title(), rowTexts.help(), kMinimumSpacing, parent), texts(std::move(rowTexts)), shownText(texts.key())
{
    // The callbacks only capture the row here; the pure virtual calls inside them need the
    // subclass to be fully constructed by the time they run.
    recordField = new HotkeyRecordField(
        {.displayText = shownText,
         .mode = mode,
         .recordsEscape = true,
         .onRecorded = [this](events::KeyCode keyCode, events::ModifierFlags modifiers) { record(keyCode, modifiers); },
         .onCleared = [this] { clear(); }},
        this);
    setControl(recordField);
    for (const QString& key : storedUnder) observations.emplace_back(defaults::observe(key, [this] { refresh(); }));
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] {
        setTitleTexts(texts.title(), texts.help());
        // The field's own words ("录制", the prompts) are looked up as it draws and measures.
        recordField->setInputs(recordField->inputs());
    });
}

void SettingsRecordRow::refresh()
{
    const QString text = texts.key();
    // An unchanged text leaves the field untouched.
    if (text == shownText) return;
    shownText = text;
    // Starting from the field's present inputs keeps its mode and callbacks while only the text
    // changes.
    HotkeyRecordField::Inputs inputs = recordField->inputs();
    inputs.displayText = shownText;
    recordField->setInputs(std::move(inputs));
}

} // namespace velmor
