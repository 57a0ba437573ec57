/*
 * Declares one switch and leaves its storage, texts and language changes to the base classes.
 */
#include "settings/LogEnabledRow.h"

namespace velmor {

const SettingsToggleDefinition& LogEnabledRow::declaration()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const SettingsToggleDefinition row{
        QStringLiteral("开启日志"),
        QStringLiteral("调试构建始终把运行日志写入本应用缓存目录的 Velmor.log；正式版本需打开此开关才会写入。"),
        QStringLiteral("app.logEnabled"), false};
    return row;
}

LogEnabledRow::LogEnabledRow(QWidget* parent) : LocalizedToggleRow(declaration(), parent) {}

} // namespace velmor
