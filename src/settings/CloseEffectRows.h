#pragma once
// The close-effect rows of the animation card: the effect, and while it is not exactly "none" the
// direction the closed card vanishes to and the effect's speed. The group follows the stored
// effect, so choosing "无" removes the two rows at once (their values stay stored); an effect no
// option names still shows them. Main thread.

#include "platform/defaults/Defaults.h"
#include "settings/SettingsRowSpec.h"
#include "ui-kit/PreferenceRowGroup.h"

namespace velmor {

class SettingsChoiceRow;

class CloseEffectRows : public PreferenceRowGroup {
public:
    explicit CloseEffectRows(QWidget* parent = nullptr);

    static inline const QString kEffectKey = QStringLiteral("switcher.closeEffect");

    // The rows in order: effect, direction, speed.
    static const std::vector<SettingsChoiceSpec>& specs();
    static bool showsDependentRows();

    SettingsChoiceRow* rowAt(size_t index) const { return choiceRows.at(index); }

private:
    void followEffect();

    std::vector<SettingsChoiceRow*> choiceRows;
    defaults::Observation effectObservation;
};

} // namespace velmor
