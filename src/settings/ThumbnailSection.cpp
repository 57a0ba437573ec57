/*
 * Builds the thumbnails card from tables: the static functions hold the title, help, key and
 * default of the rows, and the constructor turns them into rows through one SettingsRowTexts. The
 * refresh group is a widget of its own with its own table. The tables here are function-local
 * statics, built on first use and returned by reference, so callers can keep the reference.
 */
#include "settings/ThumbnailSection.h"

#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsRowTexts.h"
#include "settings/SettingsToggleRow.h"
#include "settings/ThumbnailRefreshRows.h"

#include <QLabel>

namespace velmor {

// The quality values are stored as the Chinese words themselves, so 中 is both value and source
// label; changing such a value would leave stored choices without a matching option.
const std::vector<SettingsChoiceDefinition>& ThumbnailSection::leadingChoices()
{
    static const std::vector<SettingsChoiceDefinition> table = {
        {"截图质量", "窗口缩略图的截图质量：质量越高画面越清晰，但占用内存与刷新开销越大。", "screenshotQuality", "中",
         {{"低", "低"}, {"中", "中"}, {"高", "高"}}},
        {"图片显示方式",
         "拉伸：填满卡片并拉伸；适应：完整显示并留边；裁剪：等比填满后裁掉多余部分；原图：不缩放；缩小：仅当图片过大时等比缩小。",
         "switcher.imageFit", "fill",
         {{"fill", "拉伸"}, {"contain", "适应"}, {"cover", "裁剪"}, {"none", "原图"}, {"scale-down", "缩小"}}},
    };
    return table;
}

const SettingsChoiceDefinition& ThumbnailSection::cacheLimitChoice()
{
    static const SettingsChoiceDefinition definition = {
        "缩略图缓存",
        "窗口缩略图在内存中的常驻缓存数量：缓存越多重复唤出越快，但平时占用内存越大；关闭则面板关闭后不保留任何缩略图。",
        "switcher.thumbnailCacheLimit", "30",
        {{"0", "无"}, {"15", "15 张"}, {"30", "30 张"}, {"45", "45 张"}, {"60", "60 张"}}};
    return definition;
}

const std::vector<SettingsToggleDefinition>& ThumbnailSection::toggles()
{
    static const std::vector<SettingsToggleDefinition> table = {
        {"缓存到硬盘",
         "开启后窗口缩略图写入 App 缓存文件夹，面板关闭后内存不常驻位图；代价是命中缓存时需要从硬盘读取解码，重复唤出略慢。",
         "switcher.thumbnailCacheToDisk", true},
        {"开机预热缩略图",
         "开机后在后台提前截取在屏窗口的缩略图，第一次打开切换器即可直接显示；关闭可减少开机后的后台开销与常驻内存。",
         "switcher.startupThumbnailPrewarm", true},
    };
    return table;
}

const SettingsChoiceDefinition& ThumbnailSection::idlePreloadChoice()
{
    static const SettingsChoiceDefinition definition = {
        "后台预载缩略图",
        "打开切换器后，当前页之外后台预载的窗口缩略图上限：数量越少开窗期间占用内存越低，翻到的页面始终按需即时补抓，不影响查看。",
        "switcher.idleThumbnailCaptureLimit", "15", {{"0", "无"}, {"15", "15 张"}, {"all", "全部"}}};
    return definition;
}

ThumbnailSection::ThumbnailSection(QWidget* parent) : PreferenceCard(kTitle, kIcon, tint(), std::nullopt, {}, parent)
{
    auto* texts = new SettingsRowTexts(*this);
    texts->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });
    // The calls from here on set the order of the card: leading choices, refresh group, cache
    // limit, switches, preload. The group's pointer is kept for refreshRows().
    for (const SettingsChoiceDefinition& definition : leadingChoices()) addRow(texts->choice(definition));
    refresh = new ThumbnailRefreshRows;
    addRow(refresh);
    addRow(texts->choice(cacheLimitChoice()));
    for (const SettingsToggleDefinition& definition : toggles()) addRow(texts->toggle(definition));
    addRow(texts->choice(idlePreloadChoice()));
}

} // namespace velmor
