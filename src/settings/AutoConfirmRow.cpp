/*
 * Supplies the texts, key and default of a single switch to LocalizedToggleRow, which does the
 * rest; the last field, true, is the state when nothing is stored.
 */
#include "settings/AutoConfirmRow.h"

namespace velmor {

const SettingsToggleDefinition& AutoConfirmRow::declaration()
{
    static const SettingsToggleDefinition row{
        QStringLiteral("自动确认"),
        QStringLiteral("开启后，唤出窗口切换器时松开应用快捷键立即确认当前选中；关闭后松开不会确认，面板保持显示，可按空格或点按卡片手动确认，按 Esc 或点按遮罩取消。"),
        QStringLiteral("switcher.autoConfirmOnRelease"), true};
    return row;
}

AutoConfirmRow::AutoConfirmRow(QWidget* parent) : LocalizedToggleRow(declaration(), parent) {}

} // namespace velmor
