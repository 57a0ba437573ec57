/*
 * Builds the position choice and the X and Y steppers, then watches the three defaults keys behind
 * them. Each notification goes to follow(), which compares a text snapshot of the three values
 * with the last one and has the switcher place its panel again only when they differ and the rows
 * are visible.
 */
#include "settings/SwitcherPositionRows.h"

#include "platform/Diagnostics.h"
#include "platform/dispatch/Dispatch.h"
#include "services/SwitcherSettings.h"
#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsControlRow.h"
#include "settings/SettingsRowTexts.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/PanelWindows.h"

#include <QHBoxLayout>

namespace velmor {

const SettingsChoiceDefinition& SwitcherPositionRows::positionChoice()
{
    static const SettingsChoiceDefinition definition = {
        "窗口切换器位置", "切换器面板在屏幕中的垂直位置。", kVerticalPositionKey, "center",
        {{"top", "置顶"}, {"center", "置中"}, {"bottom", "置底"}}};
    return definition;
}

SwitcherPositionRows::SwitcherPositionRows(QWidget* parent) : PreferenceRowGroup(parent)
{
    auto* texts = new SettingsRowTexts(*this);
    position = texts->choice(positionChoice());
    addRow(position);

    auto* fields = new QWidget;
    fields->setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QHBoxLayout(fields);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kOffsetFieldSpacing);
    // The labels are the axes' letters, never translated.
    offsetX = new SettingsStepperField(QStringLiteral("X"), kOffsetXKey, [] { return SwitcherSettings::offsetX(); },
                                       kOffsetRange, kOffsetStep);
    offsetY = new SettingsStepperField(QStringLiteral("Y"), kOffsetYKey, [] { return SwitcherSettings::offsetY(); },
                                       kOffsetRange, kOffsetStep);
    offsetX->setObjectName(kOffsetXKey);
    offsetY->setObjectName(kOffsetYKey);
    stack->addWidget(offsetX);
    stack->addWidget(offsetY);
    offsets = new SettingsControlRow(kOffsetTitle, QString(), fields, SettingsChoiceRow::kMinimumSpacing);
    offsets->setObjectName(QStringLiteral("switcher.offset"));
    texts->text(kOffsetTitle, [row = offsets](const QString& title) { row->setTitleTexts(title, QString()); });
    addRow(offsets);

    // Taken once the position row exists, since shownPlacement() asks it for the selection, and
    // before the keys are observed, so that a first notification without a real change compares
    // equal instead of differing from an empty string.
    placement = shownPlacement();
    for (const QString& key : {kVerticalPositionKey, kOffsetXKey, kOffsetYKey})
        observations.emplace_back(defaults::observe(key, [this] { follow(); }));
}

// Joins the three values into one string that can be compared in a single step; offsets of 0 and
// -20 end it with "0 -20". With 17 significant digits two different doubles give different texts,
// so even a tiny change of an offset is noticed.
QString SwitcherPositionRows::shownPlacement() const
{
    return QStringLiteral("%1 %2 %3")
        .arg(position->selection())
        .arg(SwitcherSettings::offsetX(), 0, 'g', 17)
        .arg(SwitcherSettings::offsetY(), 0, 'g', 17);
}

void SwitcherPositionRows::follow()
{
    const QString now = shownPlacement();
    if (now == placement) return;
    // Stored before the visibility test, so a change made while the rows are hidden counts as
    // seen. Otherwise a later write that changes nothing would still differ from the old snapshot
    // and move the panel once the rows are visible.
    placement = now;
    // The rows act only while they are on screen.
    if (!isVisible()) return;
    VELMOR_CHECK(dispatch::isMainThread(), return);
    AppWindowSwitcher::shared().panelWindows().applyPanelFrameForPlacement();
}

} // namespace velmor
