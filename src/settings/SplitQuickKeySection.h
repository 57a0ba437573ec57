#pragma once
// The split quick-key card of the settings: the switch for picking a split layout by key while the
// split popup is open, and one recordable key per layout (F1 … F9 until recorded). The popup reads
// the switch and the keys each time it opens, so nothing is called on a change. Texts follow the
// interface language in place. Main thread.

#include "ui-kit/PreferenceCard.h"

namespace velmor {

class SwitcherSplitQuickKeyRows;

class SplitQuickKeySection : public PreferenceCard {
public:
    explicit SplitQuickKeySection(QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("分屏切换器快速分屏按键");
    static inline const QString kIcon = QStringLiteral("square.grid.3x3.fill");
    static inline const QString kFooter =
        QStringLiteral("分屏布局选择弹窗出现后直接按对应键选定档位，松键完成分屏；未录制时回落默认 F1～F9。");
    static QColor tint() { return QColor::fromRgbF(0.2f, 0.7f, 0.72f); }

    SwitcherSplitQuickKeyRows* rows() const { return quickKeyRows; }

private:
    SwitcherSplitQuickKeyRows* quickKeyRows;
};

} // namespace velmor
