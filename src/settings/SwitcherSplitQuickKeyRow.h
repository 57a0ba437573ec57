#pragma once
// One split layout's row of the split quick-key card: the layout's title, a help text naming it,
// and a record field for one key with any modifiers (Escape included). A recorded key is saved
// through the layout, which sends any other layout on exactly that key back to its F-key; the
// clear button gives this layout its F-key again. A row another row's save sent back shows its
// F-key at once. Main thread.

#include "settings/SettingsRecordRow.h"
#include "split/SwitcherSplitQuickKey.h"

namespace velmor {

class SwitcherSplitQuickKeyRow : public SettingsRecordRow {
public:
    explicit SwitcherSplitQuickKeyRow(SwitcherSplitQuickKey key, QWidget* parent = nullptr);

    static inline const QString kHelpFormat = QStringLiteral("分屏布局选择弹窗出现后，直接按此键选中「%@」档位，松开全部按键后完成分屏。");

    // The layout's key as the row shows it: its modifier symbols and key name ("F1", "⌃1").
    static QString keyText(SwitcherSplitQuickKey key);

    SwitcherSplitQuickKey layout() const { return key; }

    void record(events::KeyCode keyCode, events::ModifierFlags modifiers) override;
    void clear() override;

private:
    SwitcherSplitQuickKey key;
};

} // namespace velmor
