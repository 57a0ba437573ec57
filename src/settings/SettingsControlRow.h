#pragma once
// A settings row around a control of the card's own (a switch mirroring state that is not a
// user default, a language pop-up, a button): the shared row layout, the title with its help
// button, or a plain title when the help text is empty. The row only places the control; the card
// decides what it does. Main thread.

#include "settings/SettingsRow.h"

namespace velmor {

class SettingsControlRow : public SettingsRow {
public:
    SettingsControlRow(const QString& title, const QString& help, QWidget* control, int minimumSpacing = 0,
                       QWidget* parent = nullptr);
};

// Hides the help button of a row whose help text is empty (the general and permission cards' rows
// have a plain title).
void hideEmptyHelp(SettingsRow& row, const QString& help);

} // namespace velmor
