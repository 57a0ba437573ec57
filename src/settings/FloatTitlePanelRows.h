#pragma once
// The floating-name rows of the names card, present while the title style is "float": the name
// bubble's liquid glass, its high-transparency variant, and its opacity (0.1…1.0 in steps of 0.1).
// The glass switch needs macOS 26.0 or later; the high-transparency switch needs that and the
// glass on; the opacity slider counts only without that glass, so it is enabled exactly while the
// glass is not in effect. A disabled row keeps its value. The rows follow the glass key.
//
// Each time the rows come into the card, a stored opacity that is a number is put on the slider's
// scale: rounded to one decimal (halves away from zero), clamped to 0.1…1.0 and stored back when
// that changed it. An absent key stays absent (the slider shows 1.0) and a stored value that is
// no number is left as it is. Main thread.

#include "platform/defaults/Defaults.h"
#include "settings/SettingsRowDefinition.h"
#include "ui-kit/PreferenceRowGroup.h"

namespace velmor {

class SettingsSliderRow;
class SettingsToggleRow;

class FloatTitlePanelRows : public PreferenceRowGroup {
public:
    explicit FloatTitlePanelRows(QWidget* parent = nullptr);

    static inline const QString kGlassKey = QStringLiteral("switcher.floatTitleGlass");
    static inline const QString kOpacityKey = QStringLiteral("switcher.floatTitleOpacity");
    static inline const QString kOpacityTitle = QStringLiteral("悬浮名称透明度");
    static inline const QString kOpacityHelp = QStringLiteral("悬浮名称气泡在未使用玻璃面板时的整体不透明度，共十个等级。");
    static constexpr double kOpacityLower = 0.1;
    static constexpr double kOpacityUpper = 1.0;
    static constexpr double kOpacityStep = 0.1;

    // The glass switch, then the high-transparency switch.
    static const std::vector<SettingsToggleDefinition>& toggles();
    // The stored opacity put on the slider's scale (see above).
    static void normalizeStoredOpacity();
    // Whether the bubble's glass is in effect: macOS 26.0 or later with the glass switch on.
    static bool floatGlassInEffect();

    SettingsToggleRow* glassRow() const { return glass; }
    SettingsToggleRow* highTransparencyRow() const { return highTransparency; }
    SettingsSliderRow* opacityRow() const { return opacity; }

private:
    void follow();

    SettingsToggleRow* glass;
    SettingsToggleRow* highTransparency;
    SettingsSliderRow* opacity;
    defaults::Observation glassObservation;
    defaults::Observation opacityObservation;
};

} // namespace velmor
