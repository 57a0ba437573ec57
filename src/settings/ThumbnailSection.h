#pragma once
// The thumbnails card of the settings: capture quality, image fit, the live-refresh group, the
// memory cache size, the disk cache, the start-up preparation and the background preload. Every
// row binds its key with the switcher's default; the card only stores, and the switcher reads the
// values at their next use. Texts follow the interface language in place. Main thread.

#include "settings/SettingsRowDefinition.h"
#include "ui-kit/PreferenceCard.h"

namespace velmor {

class ThumbnailRefreshRows;

class ThumbnailSection : public PreferenceCard {
public:
    explicit ThumbnailSection(QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("缩略图");
    static inline const QString kIcon = QStringLiteral("photo.on.rectangle.angled");
    static QColor tint() { return QColor::fromRgbF(0.33f, 0.78f, 0.55f); }

    // The card's choice rows before and after the refresh group, and its two switches.
    static const std::vector<SettingsChoiceDefinition>& leadingChoices();
    static const SettingsChoiceDefinition& cacheLimitChoice();
    static const std::vector<SettingsToggleDefinition>& toggles();
    static const SettingsChoiceDefinition& idlePreloadChoice();

    ThumbnailRefreshRows* refreshRows() const { return refresh; }

private:
    ThumbnailRefreshRows* refresh;
};

} // namespace velmor
