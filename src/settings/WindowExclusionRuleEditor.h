#pragma once
// The sheet in which the user edits one window exclusion rule, new or stored, on a private copy:
// the app (bundle identifier and display name), the title text with its match, the size, the
// window layer and the enabled switch. Nothing is stored until Save, which trims the texts, turns
// the number fields into integers (a text that is no integer leaves that condition out and shows
// the hint), replaces the stored rule with the same id or appends the copy, stores the list, calls
// onSaved once and closes. Cancel and Esc close without storing, logging or calling. 440 points
// wide; the fields scroll within at most 360 points. Main thread.

#include "services/WindowExclusionDraft.h"
#include "services/WindowExclusionRule.h"
#include "settings/SettingsSheetFrame.h"

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace velmor {

class SettingsPopUpButton;
class SettingsSwitch;

class WindowExclusionRuleEditor : public SettingsSheetFrame {
public:
    WindowExclusionRuleEditor(WindowExclusionRule rule, std::function<void()> onSaved, QWidget* parent = nullptr);

    static constexpr int kWidth = 440;
    static constexpr int kMaxScrollHeight = 360;

    // Spaces and tabs around it dropped, a decimal integer with an optional sign within 64 bits;
    // anything else (a unit, a decimal point, inner spaces, a line break, full-width digits, a
    // sign alone, too large) is none.
    static std::optional<int64_t> optionalInteger(const QString& text);

    void save();
    void cancel();

    // The working copy and the texts as they stand.
    const WindowExclusionRule& rule() const { return working; }
    QString widthText() const;
    QString heightText() const;
    QString layerText() const;
    bool showInvalidHint() const { return invalidHint; }

    QLineEdit* field(const QString& name) const;
    SettingsPopUpButton* titleMatchPicker() const { return matchPicker; }
    SettingsSwitch* enabledSwitch() const { return enabledToggle; }

private:
    void fitFields();

    WindowExclusionRule working;
    std::function<void()> saved;
    bool invalidHint = false;
    QLineEdit* bundleField;
    QLineEdit* appNameField;
    QLineEdit* titleField;
    QLineEdit* widthField;
    QLineEdit* heightField;
    QLineEdit* layerField;
    SettingsPopUpButton* matchPicker;
    SettingsSwitch* enabledToggle;
    QLabel* hint;
    QScrollArea* scrollView;
};

// The sheet that lists the captured window features, newest first, and turns one at a time into a
// rule: adopting appends a rule of the draft's features (unless an equal "contains" rule is
// there) and drops the draft either way; the trash button clears every draft at once. Only Done
// calls onChanged (then the sheet closes), so the rules card reloads once. The list shows the store
// as it was when the sheet was made and again after each of its own writes (`listRevision`).
// 480 × 460 points. Main thread.
class WindowExclusionDraftsSheet : public SettingsSheetFrame {
public:
    explicit WindowExclusionDraftsSheet(std::function<void()> onChanged, QWidget* parent = nullptr);

    static constexpr int kWidth = 480;
    static constexpr int kHeight = 460;

    // "Safari · 尺寸 900×600 · 层级 0 · windowID 312": the app, the size when both sides are
    // known, the layer, and always the window number.
    static QString detailLine(const WindowExclusionDraft& draft);
    // The first line of a row: the title, or "（无标题窗口）".
    static QString titleLine(const WindowExclusionDraft& draft);

    void adopt(const WindowExclusionDraft& draft);
    void removeDraft(const QUuid& id);
    void clearAll();
    void done();

    const std::vector<WindowExclusionDraft>& drafts() const { return shown; }
    int listRevision() const { return revision; }
    QAbstractButton* trashButton() const { return trash; }
    // The adopt button of the row at `index` (in the order shown).
    QAbstractButton* adoptButton(size_t index) const { return adoptButtons.at(index); }
    bool showsEmptyState() const;

private:
    void bumpRevision();
    void reloadDrafts();
    void rebuildRows();

    std::function<void()> changed;
    std::vector<WindowExclusionDraft> shown;
    int revision = 0;
    QAbstractButton* trash;
    QStackedLayout* content;
    QLabel* emptyText;
    QWidget* listView;
    QVBoxLayout* listRows;
    std::vector<QAbstractButton*> adoptButtons;
};

} // namespace velmor
