#pragma once
// The "info.circle" button beside a settings row's title. A click opens the row's own help bubble
// above the button (`showHelp`); a click outside the bubble, or on the button again, closes it.
// Each button has its own bubble, so opening one row's help never opens another's. The text can
// change while the bubble is open (a new interface language): the bubble re-wraps in place and
// stays open. Main thread.

#include <QAbstractButton>
#include <QPointer>

namespace velmor {

class SettingsHelpPopover;

class SettingsHelpButton : public QAbstractButton {
public:
    explicit SettingsHelpButton(const QString& text, QWidget* parent = nullptr);
    ~SettingsHelpButton() override;

    static constexpr double kSymbolPoints = 12;
    static constexpr int kSide = 16;

    const QString& helpText() const { return help; }
    void setHelpText(const QString& text);

    bool showHelp() const { return popoverShown; }
    // Opens or closes the bubble, as showHelp becoming true or false does.
    void setShowHelp(bool show);
    // The open bubble, or null.
    SettingsHelpPopover* popover() const;

    QSize sizeHint() const override { return QSize(kSide, kSide); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString help;
    bool popoverShown = false;
    QPointer<SettingsHelpPopover> bubble;
};

} // namespace velmor
