#pragma once
// One split layout's row of the split quick-key card: the layout's title, a help text naming it,
// and a record field for one key with any modifiers (Escape included). A recorded key is saved
// through the layout, which sends any other layout on exactly that key back to its F-key; the
// clear button gives this layout its F-key again. The row shows the layout's key as stored and
// follows its two defaults keys, so a row another row's save sent back shows its F-key at once.
// Main thread.

#include "platform/defaults/Defaults.h"
#include "settings/SettingsRow.h"
#include "split/SwitcherSplitQuickKey.h"

namespace velmor {

class HotkeyRecordField;

class SwitcherSplitQuickKeyRow : public SettingsRow {
public:
    explicit SwitcherSplitQuickKeyRow(SwitcherSplitQuickKey key, QWidget* parent = nullptr);

    static constexpr int kMinimumSpacing = 12;
    static inline const QString kHelpFormat = QStringLiteral("分屏布局选择弹窗出现后，直接按此键选中「%@」档位，松开全部按键后完成分屏。");

    // The layout's key as the row shows it: its modifier symbols and key name ("F1", "⌃1").
    static QString keyText(SwitcherSplitQuickKey key);

    SwitcherSplitQuickKey layout() const { return key; }
    const QString& displayText() const { return shownText; }
    HotkeyRecordField* field() const { return recordField; }

    void record(events::KeyCode keyCode, events::ModifierFlags modifiers);
    void clear();

private:
    void refresh();
    void relocalize();

    SwitcherSplitQuickKey key;
    QString shownText;
    HotkeyRecordField* recordField;
    defaults::Observation keyCodeObservation;
    defaults::Observation modifiersObservation;
};

} // namespace velmor
