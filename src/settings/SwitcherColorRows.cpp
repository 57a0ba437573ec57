/*
 * Builds two colour rows through one helper, which binds each row to its defaults key and
 * registers its texts, so that a new title brings the help and swatch help up to date with it.
 */
#include "settings/SwitcherColorRows.h"

#include "services/Localization.h"
#include "settings/SettingsColorRow.h"
#include "settings/SettingsRowTexts.h"
#include "switcher-views/SwitcherTheme.h"

namespace velmor {

namespace {

// Holds the untranslated texts; L() is applied at each use, so they can be looked up again in
// another language.
struct ColorRowText {
    QString title;
    QString help;
};

SettingsColorRow* colorRow(SettingsRowTexts& texts, const ColorRowText& text, const QString& key,
                           SettingsColorRow::DefaultColor defaultColor)
{
    auto* row = new SettingsColorRow(L(text.title), L(text.help), key, std::move(defaultColor));
    row->setObjectName(key);
    // Only the title is registered, and the callback fetches the other two texts itself. It
    // captures text by value because the caller's ColorRowText is a temporary that is gone once
    // colorRow() returns.
    texts.text(text.title, [row, text](const QString& title) {
        row->setTitleTexts(title, L(text.help));
        row->setSwatchHelp(L(SettingsColorRow::kSwatchHelp));
    });
    return row;
}

} // namespace

SwitcherColorRows::SwitcherColorRows(QWidget* parent) : PreferenceRowGroup(parent)
{
    auto* texts = new SettingsRowTexts(*this);
    titleColor = colorRow(*texts, {"窗口切换器名称颜色", "设置切换器每张缩略图下方窗口名称的文字颜色。"}, kTitleColorKey,
                          [](screens::Appearance scheme) { return Color(SwitcherTheme::forScheme(scheme).text); });
    selectionColor =
        colorRow(*texts, {"选中颜色", "设置切换器中当前选中窗口卡片的高亮边框与光晕颜色。"}, kSelectionColorKey,
                 [](screens::Appearance scheme) { return Color(SwitcherTheme::forScheme(scheme).selectedStroke); });
    addRow(titleColor);
    addRow(selectionColor);
}

} // namespace velmor
