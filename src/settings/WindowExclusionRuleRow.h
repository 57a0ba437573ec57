#pragma once
// One rule of the exclusion rules card, as it was drawn: its switch, its summary (12 points, at
// most two lines, in the secondary colour while the rule is off), and at the trailing end the edit
// button ("pencil") and the remove button ("minus.circle.fill"). At least 30 points tall. Named
// "rule." + the rule's id (upper case), its controls that name + ".enabled", ".edit", ".remove".
// The card connects the controls. Main thread.

#include "services/WindowExclusionRule.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace velmor {

class SettingsSwitch;
class SettingsSymbolButton;

class WindowExclusionRuleRow : public QWidget {
public:
    explicit WindowExclusionRuleRow(WindowExclusionRule rule, QWidget* parent = nullptr);

    static constexpr int kMinimumHeight = 30;
    static constexpr int kSpacing = 8;
    static constexpr double kSummaryPoints = 12;
    static constexpr int kSummaryLines = 2;

    const WindowExclusionRule& rule() const { return drawn; }
    SettingsSwitch* enabledSwitch() const { return toggle; }
    QLabel* summaryLabel() const { return summary; }
    SettingsSymbolButton* editButton() const { return edit; }
    SettingsSymbolButton* removeButton() const { return remove; }
    // The summary's colour now: the primary colour for a rule that is on, else the secondary one.
    QColor summaryColor() const;
    // The height a row showing `summaryText` takes when laid out `width` wide in a stack, worked out
    // from this row's parts (their sizes, the summary's wrapping) without laying anything out; this
    // row's own summary shows the text afterwards. A list of thousands measures them all on one row.
    int heightFor(const QString& summaryText, int width);
    // The height every row takes whatever its summary, where the summary's two lines fit within the
    // height the other parts or the row's minimum give it (no summary needs measuring then).
    std::optional<int> uniformHeight() const;

private:
    void followAppearance();
    int heightWithSummaryHeight(int wrappedHeight) const;

    WindowExclusionRule drawn;
    SettingsSwitch* toggle;
    QLabel* summary;
    SettingsSymbolButton* edit;
    SettingsSymbolButton* remove;
};

} // namespace velmor
