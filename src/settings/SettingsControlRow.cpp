/*
 * Puts a control made by the caller into the shared row layout, and leaves the title bare when
 * there is no help to show.
 */
#include "settings/SettingsControlRow.h"

#include "settings/SettingsHelpButton.h"
#include "settings/SettingsRowTitle.h"

namespace velmor {

SettingsControlRow::SettingsControlRow(const QString& title, const QString& help, QWidget* control, int minimumSpacing,
                                       QWidget* parent)
    : SettingsRow(title, help, minimumSpacing, parent)
{
    // The control must not be null; as a child of the row it is deleted with it.
    control->setParent(this);
    setControl(control);
    hideEmptyHelp(*this, help);
}

void hideEmptyHelp(SettingsRow& row, const QString& help)
{
    // Works one way: a text that is not empty leaves the button as it is, so a button hidden here
    // is not brought back by a later call.
    if (help.isEmpty()) row.rowTitle()->helpButton()->hide();
}

} // namespace velmor
