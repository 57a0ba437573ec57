/*
 * Makes one row per action in list order. row() indexes by the enum's value, so
 * allSwitcherActionKeys() must list the actions in value order, starting from 0.
 */
#include "settings/SwitcherActionKeyRows.h"

#include "settings/SwitcherActionKeyRow.h"

namespace velmor {

SwitcherActionKeyRows::SwitcherActionKeyRows(QWidget* parent) : PreferenceRowGroup(parent)
{
    for (SwitcherActionKey key : allSwitcherActionKeys()) {
        actionRows.push_back(new SwitcherActionKeyRow(key));
        addRow(actionRows.back());
    }
}

} // namespace velmor
