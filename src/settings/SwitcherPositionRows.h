#pragma once
// The position rows of the panel card: the panel's vertical position on the screen, and the offset
// row ("弹窗偏移") with the X and Y steppers (−500…500 in steps of 2, shown as whole numbers).
// These are the only rows of the card that act at once: each change of the position or of an
// offset, while the rows are on screen, asks the switcher to place its open panel again (animated,
// over the resize duration), so an open panel slides there; without a panel the values are only
// stored and the next panel opens at the new place. The offsets are read through the switcher's
// own getters, so a value that is no finite number shows as 0 and steps from 0. Main thread.

#include "platform/defaults/Defaults.h"
#include "settings/SettingsRowDefinition.h"
#include "settings/SettingsStepperField.h"
#include "ui-kit/PreferenceRowGroup.h"

#include <vector>

namespace velmor {

class SettingsChoiceRow;
class SettingsControlRow;

class SwitcherPositionRows : public PreferenceRowGroup {
public:
    explicit SwitcherPositionRows(QWidget* parent = nullptr);

    static inline const QString kVerticalPositionKey = QStringLiteral("switcher.verticalPosition");
    static inline const QString kOffsetXKey = QStringLiteral("switcher.offsetX");
    static inline const QString kOffsetYKey = QStringLiteral("switcher.offsetY");
    static inline const QString kOffsetTitle = QStringLiteral("弹窗偏移");
    static constexpr SettingsStepperField::Range kOffsetRange{-500, 500};
    static constexpr double kOffsetStep = 2;
    static constexpr int kOffsetFieldSpacing = 14;

    static const SettingsChoiceDefinition& positionChoice();

    SettingsChoiceRow* positionRow() const { return position; }
    SettingsControlRow* offsetRow() const { return offsets; }
    SettingsStepperField* offsetXField() const { return offsetX; }
    SettingsStepperField* offsetYField() const { return offsetY; }

private:
    // A change of a watched value as the rows see it (a write that leaves it as it read does nothing).
    void follow();
    QString shownPlacement() const;

    SettingsChoiceRow* position;
    SettingsControlRow* offsets;
    SettingsStepperField* offsetX;
    SettingsStepperField* offsetY;
    QString placement; // the position and offsets as last seen
    std::vector<defaults::Observation> observations;
};

} // namespace velmor
