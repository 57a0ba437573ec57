/*
 * Assembles the action-keys card from top to bottom: the all-apps hot key, the auto-listen
 * modifier where it applies, and the switcher's action keys. All the work happens in the
 * constructor; afterwards the registered setters keep the title and footer in the interface
 * language.
 */
#include "settings/ActionKeySection.h"

#include "platform/system/System.h"
#include "services/Localization.h"
#include "settings/AllAppsHotkeyRow.h"
#include "settings/AutoListenModifierRow.h"
#include "settings/SettingsRowTexts.h"
#include "settings/SwitcherActionKeyRows.h"
#include "ui-kit/PreferenceRowGroup.h"

#include <QLabel>

namespace velmor {

ActionKeySection::ActionKeySection(QWidget* parent) : PreferenceCard(kTitle, kIcon, tint(), L(kFooter), {}, parent)
{
    auto* texts = new SettingsRowTexts(*this);
    texts->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });
    texts->text(kFooter, [label = footerLabel()](const QString& footer) { label->setText(footer); });
    // The all-apps row stands in a group of its own.
    auto* allAppsGroup = new PreferenceRowGroup;
    allApps = new AllAppsHotkeyRow(48);
    allAppsGroup->addRow(allApps);
    addRow(allAppsGroup);
    // Without a system Dock the row is not created and `autoListen` stays null, so users of
    // autoListenRow() must check it.
    if (system::supports(system::Capability::systemDock)) {
        autoListen = new AutoListenModifierRow;
        addRow(autoListen);
    }
    actions = new SwitcherActionKeyRows;
    addRow(actions);
}

} // namespace velmor
