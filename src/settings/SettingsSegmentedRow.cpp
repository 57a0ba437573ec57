/*
 * Creates the picker as the row's child and places it as the row's control, keeping a typed
 * pointer through which the owner reaches it.
 */
#include "settings/SettingsSegmentedRow.h"

namespace velmor {

SettingsSegmentedRow::SettingsSegmentedRow(const QString& title, const QString& help,
                                           std::vector<SettingsSegmentedPicker::Segment> segments, int minimumSegmentWidth,
                                           QWidget* parent)
    : SettingsRow(title, help, kMinimumSpacing, parent)
{
    control = new SettingsSegmentedPicker(std::move(segments), minimumSegmentWidth, this);
    setControl(control);
}

} // namespace velmor
