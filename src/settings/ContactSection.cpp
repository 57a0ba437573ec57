/*
 * Builds the about card from a single AboutInfoColumn, which holds the rows, and binds the card's
 * title to the interface language.
 */
#include "settings/ContactSection.h"

#include "settings/AboutInfoColumn.h"
#include "settings/SettingsRowTexts.h"

#include <QLabel>

namespace velmor {

ContactSection::ContactSection(QWidget* parent) : PreferenceCard(kTitle, kIcon, tint(), std::nullopt, {}, parent)
{
    (new SettingsRowTexts(*this))->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });
    info = new AboutInfoColumn;
    addRow(info);
}

} // namespace velmor
