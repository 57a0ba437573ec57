/*
 * Groups two glass switches and an opacity slider for the floating title, and decides which of
 * them can be used. The glass and the opacity exclude each other: the slider is enabled only while
 * the glass is not in effect. follow applies this at construction and after each change of the
 * glass key, while a change of the opacity key only refreshes the slider. normalizeStoredOpacity
 * works on the stored number alone and needs no row.
 */
#include "settings/FloatTitlePanelRows.h"

#include "services/Localization.h"
#include "services/SwitcherSettings.h"
#include "settings/GlassPanelRows.h"
#include "settings/SettingsRowTexts.h"
#include "settings/SettingsSliderRow.h"
#include "settings/SettingsToggleRow.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// Rounds to the nearest tenth, so 0.84 gives 0.8, and a slider sum such as 0.30000000000000004 is
// stored as 0.3.
double oneDecimal(double value) { return std::round(value * 10) / 10; }

} // namespace

const std::vector<SettingsToggleDefinition>& FloatTitlePanelRows::toggles()
{
    static const std::vector<SettingsToggleDefinition> table = {
        {"窗口切换器悬浮名称面板", "开启后悬浮模式的名称气泡自带液态玻璃面板；关闭则使用标准毛玻璃材质，不跟随面板玻璃。", kGlassKey,
         true},
        {"悬浮名称高透玻璃", "悬浮名称气泡使用更通透的液态玻璃材质，背后内容折射更明显。",
         "switcher.floatTitleGlassHighTransparency", true},
    };
    return table;
}

void FloatTitlePanelRows::normalizeStoredOpacity()
{
    const std::optional<platform::Value> stored = defaults::object(kOpacityKey);
    // A missing or non-numeric value is left alone, so no opacity is written where none was
    // stored.
    if (!stored || !stored->isNumber()) return;
    const double value = stored->asDouble().value_or(0);
    // A NaN has no place on the scale; the switcher reads it as full opacity and it stays as stored.
    if (std::isnan(value)) return;
    // Rounds first and then clamps, so the result stays within the bounds. A number beyond either
    // end becomes that bound.
    const double normalized = std::clamp(oneDecimal(value), kOpacityLower, kOpacityUpper);
    // Writes only on a real difference, so repeated calls leave a normal value untouched and do
    // not notify its observers.
    if (normalized != value) defaults::set(kOpacityKey, platform::Value(normalized));
}

bool FloatTitlePanelRows::floatGlassInEffect()
{
    // Needs both a system with the glass and the switch on; with nothing stored the switch's own
    // default, true, counts.
    return GlassPanelRows::systemHasLiquidGlass() && defaults::flag(kGlassKey).value_or(toggles()[0].defaultValue);
}

FloatTitlePanelRows::FloatTitlePanelRows(QWidget* parent) : PreferenceRowGroup(parent)
{
    auto* texts = new SettingsRowTexts(*this);
    glass = texts->toggle(toggles()[0]);
    highTransparency = texts->toggle(toggles()[1]);
    opacity = new SettingsSliderRow(
        L(kOpacityTitle), L(kOpacityHelp),
        {[] { return SwitcherSettings::floatTitleOpacity(); },
         // The slider's positions are tenths; the stored number is the tenth itself.
         [](double value) { defaults::set(kOpacityKey, platform::Value(oneDecimal(value))); }},
        {kOpacityLower, kOpacityUpper}, kOpacityStep);
    opacity->setObjectName(kOpacityKey);
    // Only the title is registered, but its callback also looks up the help text, so both change
    // together with the language.
    texts->text(kOpacityTitle, [row = opacity](const QString& title) { row->setTitleTexts(title, L(kOpacityHelp)); });
    addRow(glass);
    addRow(highTransparency);
    addRow(opacity);
    follow();
    glassObservation = defaults::Observation(defaults::observe(kGlassKey, [this] { follow(); }));
    opacityObservation = defaults::Observation(defaults::observe(kOpacityKey, [this] { opacity->refresh(); }));
}

void FloatTitlePanelRows::follow()
{
    const bool system26 = GlassPanelRows::systemHasLiquidGlass();
    glass->setEnabled(system26);
    // The second switch refines the first, so it needs the glass switched on. On a system without
    // the glass both switches are disabled and the slider is enabled, even when the stored switch
    // is on.
    highTransparency->setEnabled(system26 && glass->isOn());
    opacity->setEnabled(!floatGlassInEffect());
}

} // namespace velmor
