#pragma once
// The background-theme row of the panel card: a choice of the panel themes under
// "switcher.panelBackground" ("sunset" while nothing is stored), labelled with the themes' own
// titles in the interface language. Every theme background on screen binds the same key, so a pick
// redraws them all at once; this row calls nothing. Main thread.

#include "settings/SettingsChoiceRow.h"

namespace velmor {

class PanelBackgroundRow : public SettingsChoiceRow {
public:
    explicit PanelBackgroundRow(QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("主题背景");
    static inline const QString kHelp =
        QStringLiteral("热键切换器面板与分屏弹窗的背景渐变：清透素璃为纯毛玻璃，其余为对应主题的左右向渐变色。");

    // The themes in their order, titled in the current language.
    static std::vector<SettingsChoiceOption> themeOptions();
};

} // namespace velmor
