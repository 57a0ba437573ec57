#pragma once
// What a settings card shows, read the way a user reads it: the rows present in order by id, and
// each row's value (a choice's stored text or none, a switch's "true"/"false").

#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsPopUpButton.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsToggleRow.h"
#include "ui-kit/PreferenceCard.h"
#include "ui-kit/PreferenceRowGroup.h"

#include <QStringList>

#include <map>
#include <optional>

namespace velmor::test {

inline QStringList presentRowIds(const PreferenceCard& card)
{
    QStringList ids;
    for (const SettingsRow* row : SettingsRow::presentRows(*card.rowGroup())) ids << row->objectName();
    return ids;
}

inline std::map<QString, std::optional<QString>> shownValues(const PreferenceCard& card)
{
    std::map<QString, std::optional<QString>> values;
    for (const SettingsRow* row : SettingsRow::presentRows(*card.rowGroup())) {
        if (auto* choice = dynamic_cast<const SettingsChoiceRow*>(row)) values[row->objectName()] = choice->picker()->shownValue();
        else if (auto* toggle = dynamic_cast<const SettingsToggleRow*>(row))
            values[row->objectName()] = toggle->toggle()->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return values;
}

template <class Row = SettingsChoiceRow>
Row* rowNamed(const PreferenceCard& card, const QString& id)
{
    // The rows have no meta-object of their own: find by name, then tell by C++ type.
    return dynamic_cast<Row*>(card.findChild<QWidget*>(id));
}

} // namespace velmor::test
