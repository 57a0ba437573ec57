/*
 * Declares its switches and choices as tables and builds the card's rows from them, mixed with row
 * groups that bring their own settings. SettingsRowTexts makes the simple rows. The only link
 * between rows kept here runs from the split style to the split position: followSplitStyle reads
 * the stored style and enables or disables the position row, at construction and at each change of
 * the key.
 */
#include "settings/PanelSection.h"

#include "settings/GlassPanelRows.h"
#include "settings/PanelBackgroundRow.h"
#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsRowTexts.h"
#include "settings/SettingsToggleRow.h"
#include "settings/SwitcherPositionRows.h"
#include "settings/WindowScopeRows.h"

#include <QLabel>

namespace velmor {

// The constructor adds one row per entry in this order, so moving an entry moves its row.
const std::vector<SettingsToggleDefinition>& PanelSection::switches()
{
    static const std::vector<SettingsToggleDefinition> table = {
        {"单窗口打开面板",
         "开启后，绑定快捷键的应用即使只有一个窗口，按下快捷键也会弹出切换器面板；关闭时单窗口应用按下快捷键直接最小化或置顶窗口。",
         "switcher.singleWindowPanel", true},
        {"批量最小化/隐藏包含选中",
         "开启后，按住批量门控键执行最小化或隐藏时，当前高亮卡片也会一并处理；关闭时跳过当前高亮卡片，只作用于其余卡片。",
         "switcher.batchActionIncludesSelected", true},
        {"专注", "开启后，确认切换卡片并聚焦目标窗口时，按所选专注方式处理目标窗口所在空间内的其他应用。",
         "switcher.focusMode", false},
    };
    return table;
}

// The action has a key of its own, apart from the focus switch, and this card leaves the row
// enabled whether that switch is on or off.
const SettingsChoiceDefinition& PanelSection::focusActionChoice()
{
    static const SettingsChoiceDefinition definition = {
        "专注方式",
        "最小化会收起目标窗口所在空间内的其他标准窗口；隐藏会隐藏在该空间内拥有窗口的其他应用。目标窗口在其他空间时，会先随系统切换到该空间再执行。",
        "switcher.focusModeAction", "hide", {{"minimize", "最小化"}, {"hide", "隐藏"}}};
    return definition;
}

// The "radial" value here has to match kSplitStyleRadial, which followSplitStyle compares with. If
// one changed alone, picking the ring would no longer disable the position row.
const SettingsChoiceDefinition& PanelSection::splitStyleChoice()
{
    static const SettingsChoiceDefinition definition = {
        "分屏弹窗样式",
        "唤出分屏选择时的弹窗样式：经典为九宫格面板，圆环为跟随鼠标位置出现的环形菜单，鼠标移入的扇区即分屏方向，中心为整屏。",
        kSplitStyleKey, "classic", {{"classic", "经典"}, {"radial", "圆环"}}};
    return definition;
}

const SettingsChoiceDefinition& PanelSection::splitPositionChoice()
{
    static const SettingsChoiceDefinition definition = {
        "分屏面板显示位置",
        "分屏布局选择面板相对切换器面板的位置：中间为水平垂直居中覆盖，上方 / 下方为水平居中贴在面板外侧。仅经典弹窗样式下可设置。",
        "switcher.splitLayoutPosition", "center", {{"center", "中间"}, {"top", "上方"}, {"bottom", "下方"}}};
    return definition;
}

PanelSection::PanelSection(QWidget* parent) : PreferenceCard(kTitle, kIcon, tint(), std::nullopt, {}, parent)
{
    auto* texts = new SettingsRowTexts(*this);
    texts->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });
    background = new PanelBackgroundRow;
    addRow(background);
    windowScope = new WindowScopeRows;
    addRow(windowScope);
    for (const SettingsToggleDefinition& definition : switches()) addRow(texts->toggle(definition));
    addRow(texts->choice(focusActionChoice()));
    glass = new GlassPanelRows;
    addRow(glass);
    position = new SwitcherPositionRows;
    addRow(position);
    addRow(texts->choice(splitStyleChoice()));
    // The pointer is kept, unlike those of the other choice rows, because followSplitStyle has to
    // reach this row later.
    splitPosition = texts->choice(splitPositionChoice());
    addRow(splitPosition);
    // Sets the state for the style already stored; it needs splitPosition, so it comes after that
    // row is made.
    followSplitStyle();
    splitStyleObservation = defaults::Observation(defaults::observe(kSplitStyleKey, [this] { followSplitStyle(); }));
}

// The fallback is taken from the choice's own definition, so the card and the row cannot disagree
// about the default.
QString PanelSection::splitLayoutStyle() const
{
    return defaults::string(kSplitStyleKey).value_or(splitStyleChoice().defaultValue);
}

// Only "radial" disables the row. With nothing stored the style reads "classic" and the row is
// enabled, as it also is for an unknown stored text.
void PanelSection::followSplitStyle() { splitPosition->setEnabled(splitLayoutStyle() != kSplitStyleRadial); }

} // namespace velmor
