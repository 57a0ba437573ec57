#pragma once
// The close-effect rows of the animation card: the effect, and while it is not exactly "none" the
// direction the closed card vanishes to and the effect's speed (an effect no option names still
// shows them). Main thread.

#include "settings/SettingsDependentRows.h"

namespace velmor {

class CloseEffectRows : public SettingsDependentRows {
public:
    explicit CloseEffectRows(QWidget* parent = nullptr);

    static inline const QString kEffectKey = QStringLiteral("switcher.closeEffect");

    // The rows in order: effect, direction, speed.
    static const std::vector<SettingsChoiceDefinition>& definitions();
};

} // namespace velmor
