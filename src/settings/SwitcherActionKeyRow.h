#pragma once
// One switcher action's row of the action-keys card: the action's title and help, and a record
// field (a modifier alone for the reverse action, one key with any modifiers for the others;
// Escape is recorded like any key). A recorded key is saved through the action, which frees it from
// every other action; the clear button leaves the action without a key (the reverse action falls
// back to Shift). The row shows the action's text as stored and follows its two defaults keys, so a
// row whose key another row's save took shows "录制" at once. Main thread.

#include "platform/defaults/Defaults.h"
#include "settings/SettingsRow.h"
#include "switcher/SwitcherActionKey.h"

namespace velmor {

class HotkeyRecordField;

class SwitcherActionKeyRow : public SettingsRow {
public:
    explicit SwitcherActionKeyRow(SwitcherActionKey key, QWidget* parent = nullptr);

    static constexpr int kMinimumSpacing = 12;

    SwitcherActionKey action() const { return key; }
    const QString& displayText() const { return shownText; }
    HotkeyRecordField* field() const { return recordField; }

    // The field's two steps.
    void record(events::KeyCode keyCode, events::ModifierFlags modifiers);
    void clear();

private:
    void refresh();
    void relocalize();

    SwitcherActionKey key;
    QString shownText;
    HotkeyRecordField* recordField;
    defaults::Observation keyCodeObservation;
    defaults::Observation modifiersObservation;
};

} // namespace velmor
