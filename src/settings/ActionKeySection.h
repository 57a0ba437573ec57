#pragma once
// The action-keys card of the settings: the all-apps hot key's modifier, the auto-listen modifier
// (only where the desktop has a system Dock for auto-listen to follow) and the recordable keys of
// the switcher's actions. The two modifier rows act at once (the all-apps hot key is registered
// again; running auto-listen realigns its apps); the switcher reads the action keys at its next key
// press. Texts follow the interface language in place. Main thread.

#include "ui-kit/PreferenceCard.h"

namespace velmor {

class AllAppsHotkeyRow;
class AutoListenModifierRow;
class SwitcherActionKeyRows;

class ActionKeySection : public PreferenceCard {
public:
    explicit ActionKeySection(QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("切换器操作键");
    static inline const QString kIcon = QStringLiteral("keyboard.fill");
    static inline const QString kFooter =
        QStringLiteral("唤出窗口切换器后按住应用快捷键不放，再按对应键执行动作；点右侧按键可重新录制。");
    static QColor tint() { return QColor::fromRgbF(0.55f, 0.48f, 0.92f); }

    AllAppsHotkeyRow* allAppsRow() const { return allApps; }
    // None on a desktop without a system Dock.
    AutoListenModifierRow* autoListenRow() const { return autoListen; }
    SwitcherActionKeyRows* actionRows() const { return actions; }

private:
    AllAppsHotkeyRow* allApps;
    AutoListenModifierRow* autoListen = nullptr;
    SwitcherActionKeyRows* actions;
};

} // namespace velmor
