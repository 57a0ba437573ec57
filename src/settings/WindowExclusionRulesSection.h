#pragma once
// The settings card of the window exclusion rules: the master switch ("switcher.windowExclusion
// .enabled", off by default) that pauses every rule while it is off, the list of stored rules (a
// switch, the summary, edit and remove on each), and in the header the captured drafts, the paste
// of window features and a new rule.
//
// The stored list is the only copy: the card reads it whenever it draws, and every change it makes
// (or hears of) adds one to `listRevision`, which draws the list and the drafts button's count
// again on the main queue's next turn (once for all the changes of one turn): its own writes, a
// save in the rule editor, the drafts sheet's Done and every close of the drafts sheet. The editor and the drafts sheet are presented window-modally through the presenter
// the host gives (by default over the card's own window), one at a time. The list may hold
// thousands of rules: only the rows within reach of its view are made (SettingsCardList's long
// rows), the others are measured only; a redraw keeps the rows of rules stored as drawn and the
// view on the rules it showed. A paste tells its outcome
// in an alert ("提示"), shown on the main queue's next turn while `alertMessage` holds a text.
// Texts follow the interface language in place. Main thread.

#include "services/WindowExclusionDraft.h"
#include "services/WindowExclusionRule.h"
#include "ui-kit/PreferenceCard.h"

#include <QMultiHash>
#include <QPointer>
#include <QUuid>

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;

namespace velmor {

class SettingsCardList;
class SettingsSheetFrame;
class SettingsSheetPresenter;
class SettingsSymbolButton;
class SettingsToggleRow;
class WindowExclusionRuleRow;

class WindowExclusionRulesSection : public PreferenceCard {
public:
    // `presenter`: how the sheets are shown; none: over the window that holds the card.
    explicit WindowExclusionRulesSection(SettingsSheetPresenter* presenter = nullptr, QWidget* parent = nullptr);
    ~WindowExclusionRulesSection() override;

    static inline const QString kTitle = QStringLiteral("窗口剔除规则（实验）");
    static inline const QString kIcon = QStringLiteral("rectangle.stack.badge.minus");
    static inline const QString kFooter = QStringLiteral(
        "在切换器面板高亮卡片按 C 复制窗口特征，粘贴到这里生成规则；命中规则的卡片不会出现在单 App 与全 App 面板中。");
    static QColor tint() { return QColor::fromRgbF(0.92f, 0.48f, 0.42f); }
    static inline const QString kGateKey = QStringLiteral("switcher.windowExclusion.enabled");
    static inline const QString kDraftsId = QStringLiteral("rules.drafts");
    static inline const QString kPasteId = QStringLiteral("rules.paste");
    static inline const QString kNewId = QStringLiteral("rules.new");
    static constexpr int kListHeight = 150;

    // "com.x · 标题包含「Untitled」 · 尺寸 800×–": the app (only with a bundle identifier), the
    // title with its match, the size (– for a missing side), the layer; "空规则（未设置任何条件）"
    // when none of them is set.
    // A title longer than kSummaryTitleCharacters shows its beginning and "…": the row shows two lines
    // at most, and laying out a pasted title of megabytes would freeze the card.
    static QString summary(const WindowExclusionRule& rule);
    static QString summaryTitle(const QString& title);
    static constexpr qsizetype kSummaryTitleCharacters = 200;
    // The rule a captured window's features make: a new id, the draft's app, title (untrimmed), size
    // and layer, the match "contains", enabled.
    static WindowExclusionRule ruleFrom(const WindowExclusionDraft& draft);
    // Whether two rules describe the same windows (their names, switches and ids aside).
    static bool sameConditions(const WindowExclusionRule& a, const WindowExclusionRule& b);

    // The paste button: the pasteboard's text decoded as window features, merged in as rules; the
    // outcome waits in `alertMessage`.
    void importFromClipboard();
    // Appends the rules not already described, stores the list (also unchanged); the number added.
    int mergeImportedRules(const std::vector<WindowExclusionRule>& imported);
    void setRuleEnabled(bool enabled, const QUuid& ruleID);
    void removeRule(const QUuid& id);
    // The new-rule button: the editor for a fresh rule (a new id, no condition, enabled).
    void startNewRule();
    // A row's edit button: the editor for the rule as it was drawn.
    void editRule(const WindowExclusionRule& rule);
    // The drafts button.
    void openDrafts();

    int listRevision() const { return revision; }
    const std::optional<WindowExclusionRule>& editorRule() const { return editing; }
    bool showDrafts() const { return draftsShown; }
    const std::optional<QString>& alertMessage() const { return alertText; }
    // The sheet presented now, if any.
    SettingsSheetFrame* sheet() const;

    SettingsToggleRow* gateRow() const { return gate; }
    // The rows made now, in the list's order: those within reach of the view.
    std::vector<WindowExclusionRuleRow*> rows() const;
    // The rules as the list draws them now.
    size_t drawnRuleCount() const { return drawn.size(); }
    // Scrolls the list the least that shows the first rule with id `id` and gives its row; null
    // when no such rule is drawn or the card is not shown.
    WindowExclusionRuleRow* revealRule(const QUuid& id);
    int dottedLineCount() const;
    QLabel* emptyText() const;
    QScrollArea* list() const;
    SettingsSymbolButton* draftsButton() const { return drafts; }
    SettingsSymbolButton* pasteButton() const { return paste; }
    SettingsSymbolButton* newButton() const { return add; }

private:
    // A rule as drawn: its summary and its row's height at the width it was measured at.
    struct DrawnRule {
        WindowExclusionRule rule;
        std::optional<QString> summaryText;
        int height = 0;
        int heightWidth = -1;
    };

    void bumpRevision();
    // Draws the stored list; `anew`: every row measured and made again (the language changed).
    void redraw(bool anew = false);
    int rowHeight(size_t index, int width);
    WindowExclusionRuleRow* makeRow(size_t index);
    void present(SettingsSheetFrame* sheet, std::function<void()> closed);
    void setAlertMessage(std::optional<QString> message);
    void presentAlert();

    SettingsSheetPresenter& presenter;
    int revision = 0;
    std::optional<WindowExclusionRule> editing;
    bool draftsShown = false;
    std::optional<QString> alertText;
    bool alertPending = false;
    bool redrawPending = false;
    QPointer<SettingsSheetFrame> openSheet;
    SettingsToggleRow* gate;
    SettingsSymbolButton* drafts;
    SettingsSymbolButton* paste;
    SettingsSymbolButton* add;
    SettingsCardList* scroll;
    std::vector<DrawnRule> drawn;
    bool hasDrawn = false;
    // The rows a redraw may keep, by rule id, while the list asks for rows.
    QMultiHash<QUuid, WindowExclusionRuleRow*> keptRows;
    // The row that measures the others (in the list, never shown).
    WindowExclusionRuleRow* measuringRow = nullptr;
};

} // namespace velmor
