/*
 * Puts the split quick-key rows into a card and registers the card's title and footer with a
 * SettingsRowTexts, whose callbacks write the text they are handed straight into the two labels.
 */
#include "settings/SplitQuickKeySection.h"

#include "services/Localization.h"
#include "settings/SettingsRowTexts.h"
#include "settings/SwitcherSplitQuickKeyRows.h"

#include <QLabel>

namespace velmor {

SplitQuickKeySection::SplitQuickKeySection(QWidget* parent)
    : PreferenceCard(kTitle, kIcon, tint(), L(kFooter), {}, parent)
{
    auto* texts = new SettingsRowTexts(*this);
    texts->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });
    texts->text(kFooter, [label = footerLabel()](const QString& footer) { label->setText(footer); });
    quickKeyRows = new SwitcherSplitQuickKeyRows;
    addRow(quickKeyRows);
}

} // namespace velmor
