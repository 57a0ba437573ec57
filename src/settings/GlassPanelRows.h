#pragma once
// The glass rows of the panel card: the liquid-glass panel, which only macOS 26 and later can draw
// (on older systems its switch is shown disabled with the stored value), and the classic
// high-transparency glass, operable on every system. Both only store; the switcher reads them when
// it builds its next panel. Main thread.

#include "settings/SettingsRowDefinition.h"
#include "ui-kit/PreferenceRowGroup.h"

namespace velmor {

class SettingsToggleRow;

class GlassPanelRows : public PreferenceRowGroup {
public:
    explicit GlassPanelRows(QWidget* parent = nullptr);

    // The liquid-glass row, then the high-transparency row.
    static const std::vector<SettingsToggleDefinition>& definitions();
    // Whether the running system draws liquid glass (macOS 26.0 or later).
    static bool systemHasLiquidGlass();

    SettingsToggleRow* liquidGlassRow() const { return liquidGlass; }
    SettingsToggleRow* highTransparencyRow() const { return highTransparency; }

private:
    SettingsToggleRow* liquidGlass;
    SettingsToggleRow* highTransparency;
};

} // namespace velmor
