#pragma once
// The auto-listen row of the action-keys card: the modifier that auto-listen binds, with a digit,
// to the first ten apps of the system Dock. A user's pick stores "command", "control" or "option"
// under "app.dockAutoListen.modifier" and, while auto-listen runs, realigns its apps at once; while
// it is off the next synchronisation uses it. The row follows the key. Main thread.

#include "platform/defaults/Defaults.h"
#include "settings/SettingsSegmentedRow.h"

#include <array>

namespace velmor {

class AutoListenModifierRow : public SettingsSegmentedRow {
public:
    enum class ModifierChoice { command, control, option };
    static const std::array<ModifierChoice, 3>& choices();
    static QString rawValue(ModifierChoice choice);
    static QString pickerText(ModifierChoice choice);

    explicit AutoListenModifierRow(QWidget* parent = nullptr);

    static inline const QString kKey = QStringLiteral("app.dockAutoListen.modifier");
    static inline const QString kDefault = QStringLiteral("command");
    static constexpr int kMinimumSegmentWidth = 20;
    static inline const QString kTitle = QStringLiteral("自动监听首键");
    static inline const QString kHelp = QStringLiteral(
        "自动监听开启时，Dock 栏前 10 个 App 会按排序绑定「修饰键 + 数字键」。在此选择作为首键的修饰键，切换后已绑定的快捷键会立即整体更换。");

    // The stored text, else the default.
    QString selection() const;
    // The change after a pick has stored the value.
    static void modifierChanged();

private:
    void follow();

    defaults::Observation observation;
};

} // namespace velmor
