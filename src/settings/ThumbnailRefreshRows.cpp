/*
 * Supplies the table from which the base class builds the refresh rows, and rewrites an old stored
 * frequency when the group is shown.
 */
#include "settings/ThumbnailRefreshRows.h"

namespace velmor {

const std::vector<SettingsChoiceDefinition>& ThumbnailRefreshRows::definitions()
{
    // Order matters: scopeRow() takes row 0, so the scope has to stay first. In the frequency
    // entry a smaller stored number means a higher rate: 60 is low, 15 is high.
    static const std::vector<SettingsChoiceDefinition> table = {
        {"刷新范围",
         "不刷新：打开面板时只抓一次；选中窗口：只更新当前选中卡片；当前页：只更新当前页中未最小化的窗口，翻页后自动跟随。",
         kRefreshKey, "all", {{"none", "不刷新"}, {"selected", "选中窗口"}, {"all", "当前页"}}},
        {"选中卡片帧率",
         "跟随通用：沿用普通截图刷新；30 FPS、60 FPS、屏幕刷新率：仅选中卡片使用持续视频流。帧率越高资源占用越高。",
         "switcher.selectedThumbnailFrameRate", "general",
         {{"general", "跟随通用"}, {"30", "30 FPS"}, {"60", "60 FPS"}, {"display", "屏幕刷新率"}}},
        {"刷新频率", "控制多久尝试发起一轮截图。上一轮未完成的窗口会跳过，不代表视频帧率；频率越高资源占用越高。",
         kRefreshFramesKey, "30", {{"60", "低"}, {"30", "中"}, {"15", "高"}}},
        {"变化检测",
         "控制截图完成后多大变化才更新卡片。灵敏度越高，越细微的变化也会更新；始终刷新会跳过比较并显示每张截图，资源占用最高。",
         "switcher.thumbnailRefreshSensitivity", "high",
         {{"low", "低"}, {"medium", "中"}, {"high", "高"}, {"original", "始终刷新"}}},
    };
    return table;
}

ThumbnailRefreshRows::ThumbnailRefreshRows(QWidget* parent) : SettingsDependentRows(definitions(), parent) {}

void ThumbnailRefreshRows::migrateRefreshFrames()
{
    // "1" is not among the offered values 60, 30 and 15. Once it is rewritten, a later show finds
    // "15" and stores nothing.
    if (defaults::string(kRefreshFramesKey) == QLatin1String("1"))
        defaults::set(kRefreshFramesKey, platform::Value(QStringLiteral("15")));
}

void ThumbnailRefreshRows::showEvent(QShowEvent* event)
{
    PreferenceRowGroup::showEvent(event);
    migrateRefreshFrames();
}

} // namespace velmor
