/*
 * Builds a one-row preference group: a shared definition supplies the texts, the key and the two
 * options, and the constructor turns it into the row it adds.
 */
#include "settings/WindowScopeRows.h"

#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsRowTexts.h"

namespace velmor {

const SettingsChoiceDefinition& WindowScopeRows::scopeChoice()
{
    // Built once, on the first call, so the returned reference stays valid afterwards.
    static const SettingsChoiceDefinition definition = {
        "窗口统计方式", "所有空间包含其他空间中的窗口；当前空间只统计当前空间中的窗口。", "switcher.windowScope", "all",
        {{"all", "所有空间"}, {"current", "当前空间"}}};
    return definition;
}

WindowScopeRows::WindowScopeRows(QWidget* parent) : PreferenceRowGroup(parent)
{
    auto* texts = new SettingsRowTexts(*this);
    scope = texts->choice(scopeChoice());
    addRow(scope);
}

} // namespace velmor
