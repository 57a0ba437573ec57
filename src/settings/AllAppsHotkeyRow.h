#pragma once
// The all-apps hot key's row of the action-keys card: the modifier that goes with Tab. A user's pick
// stores Tab and the modifier and puts the hot key back on the system at once (the Command-Tab tap
// for Command, a hot key of the registry otherwise, or the registry when the tap cannot be made).
// The row shows the stored modifiers and follows them; the stored key code is not looked at, so a
// switched-off hot key still shows its modifier until a pick switches it on with Tab. Main thread.

#include "platform/defaults/Defaults.h"
#include "platform/events/KeyCodes.h"
#include "settings/AllAppsHotkeyModifier.h"
#include "settings/SettingsSegmentedRow.h"

namespace velmor {

class AllAppsHotkeyRow : public SettingsSegmentedRow {
public:
    explicit AllAppsHotkeyRow(events::KeyCode tabKeyCode = 48, QWidget* parent = nullptr);

    static inline const QString kKeyCodeKey = QStringLiteral("switcher.allAppsHotkey.keyCode");
    static inline const QString kModifiersKey = QStringLiteral("switcher.allAppsHotkey.modifiers");
    static inline const QString kTitle = QStringLiteral("全局 App 组合键");
    static inline const QString kHelp = QStringLiteral(
        "选择唤出全部应用窗口面板的组合键：按下后面板列出所有正在运行 App 的窗口，可跨 App 切换。选择 ⌘Tab "
        "会屏蔽系统原生的应用切换器，改由本 App 接管（需辅助功能权限）。");

    AllAppsHotkeyModifier selection() const { return shown; }
    // The change a pick makes: stores Tab and the modifier's flag, then re-registers the hot key.
    void apply(AllAppsHotkeyModifier modifier);

private:
    void follow();

    events::KeyCode tabKeyCode;
    AllAppsHotkeyModifier shown = AllAppsHotkeyModifier::command;
    defaults::Observation observation;
};

} // namespace velmor
