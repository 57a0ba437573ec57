#pragma once
// The animation card of the settings: the close effect with its direction and speed, the speed of
// the panel's own animations and the page-turn animation. The switcher reads each key when it
// next closes a window or builds its panel. Texts follow the interface language in place. Main
// thread.

#include "settings/SettingsRowDefinition.h"
#include "ui-kit/PreferenceCard.h"

namespace velmor {

class CloseEffectRows;

class AnimationSection : public PreferenceCard {
public:
    explicit AnimationSection(QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("动画与特效");
    static inline const QString kIcon = QStringLiteral("sparkles");
    static QColor tint() { return QColor::fromRgbF(0.92f, 0.45f, 0.55f); }

    // The two rows after the close-effect group.
    static const std::vector<SettingsChoiceDefinition>& panelChoices();

    CloseEffectRows* closeEffectRows() const { return closeEffect; }

private:
    CloseEffectRows* closeEffect;
};

} // namespace velmor
