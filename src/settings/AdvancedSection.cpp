/*
 * Builds the advanced card from three rows, added in the order in which they appear. The title
 * goes through SettingsRowTexts, which sets the label again from kTitle whenever the interface
 * language changes.
 */
#include "settings/AdvancedSection.h"

#include "settings/AutoConfirmRow.h"
#include "settings/LogEnabledRow.h"
#include "settings/ReplayGuideRow.h"
#include "settings/SettingsRowTexts.h"

#include <QLabel>

namespace velmor {

AdvancedSection::AdvancedSection(QWidget* parent) : PreferenceCard(kTitle, kIcon, tint(), std::nullopt, {}, parent)
{
    auto* texts = new SettingsRowTexts(*this);
    texts->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });
    log = new LogEnabledRow;
    autoConfirm = new AutoConfirmRow;
    replay = new ReplayGuideRow;
    addRow(log);
    addRow(autoConfirm);
    addRow(replay);
}

} // namespace velmor
