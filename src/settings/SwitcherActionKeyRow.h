#pragma once
// One switcher action's row of the action-keys card: the action's title and help, and a record
// field (a modifier alone for the reverse action, one key with any modifiers for the others;
// Escape is recorded like any key). A recorded key is saved through the action, which frees it from
// every other action; the clear button leaves the action without a key (the reverse action falls
// back to Shift). A row whose key another row's save took shows "录制" at once. Main thread.

#include "settings/SettingsRecordRow.h"
#include "switcher/SwitcherActionKey.h"

namespace velmor {

class SwitcherActionKeyRow : public SettingsRecordRow {
public:
    explicit SwitcherActionKeyRow(SwitcherActionKey key, QWidget* parent = nullptr);

    SwitcherActionKey action() const { return key; }

    void record(events::KeyCode keyCode, events::ModifierFlags modifiers) override;
    void clear() override;

private:
    SwitcherActionKey key;
};

} // namespace velmor
