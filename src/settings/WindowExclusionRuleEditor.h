#pragma once
// The sheet in which the user edits one window exclusion rule, new or stored, on a private copy:
// the app (bundle identifier and display name), the title text with its match, the size, the
// window layer and the enabled switch. Nothing is stored until Save, which trims the texts, turns
// the number fields into integers (a text that is no integer leaves that condition out and shows
// the hint), replaces the stored rule with the same id or appends the copy, stores the list, calls
// onSaved once and closes. Cancel and Esc close without storing, logging or calling. 440 points
// wide; the fields scroll within at most 360 points. Main thread.

#include "services/WindowExclusionRule.h"
#include "settings/SettingsSheetFrame.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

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
    // The copy as the fields hold it now (texts bound directly to it).
    void readFields();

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
};

} // namespace velmor
