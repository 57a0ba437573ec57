#pragma once
// A settings row whose control is a segmented picker at its ideal size: the title with its help
// button, a flexible space of at least 12 points, the picker. What a pick stores is the owner's
// business (onPicked of the picker). Main thread.

#include "settings/SettingsRow.h"
#include "settings/SettingsSegmentedPicker.h"

namespace velmor {

class SettingsSegmentedRow : public SettingsRow {
public:
    SettingsSegmentedRow(const QString& title, const QString& help, std::vector<SettingsSegmentedPicker::Segment> segments,
                         int minimumSegmentWidth = 0, QWidget* parent = nullptr);

    static constexpr int kMinimumSpacing = 12;

    SettingsSegmentedPicker* picker() const { return control; }

private:
    SettingsSegmentedPicker* control;
};

} // namespace velmor
