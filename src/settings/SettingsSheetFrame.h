#pragma once
// The frame every settings sheet shares: a header with the title in 15-point semibold (20 points
// from the sides, 14 above and below), a divider, the sheet's content, a divider, and a footer
// with a flexible space and the buttons (20 points from the sides, 12 above and below). The
// confirming button answers Return and the cancelling one Esc, from anywhere in the sheet. The
// sheet paints its own background (the window background, corners rounded). The title and the
// buttons follow the interface language in place; the title, the dividers and every text a sheet
// hands to tint() follow the appearance the sheet draws in. Main thread.

#include "ui-kit/DynamicColor.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QAbstractButton;
class QFrame;
class QScrollArea;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace velmor {

class SettingsRowTexts;

class SettingsSheetFrame : public QWidget {
public:
    static constexpr double kTitlePoints = 15;
    static constexpr double kCornerRadius = 10;

    const QString& titleSource() const { return titleText; }
    QLabel* titleLabel() const { return title; }
    // The footer button with that source label; null when the sheet has none.
    QAbstractButton* footerButton(const QString& label) const;

    // Closes the sheet; its presenter sets it (a plain close when none is set).
    std::function<void()> dismiss;
    void close();

protected:
    // `title`: the source text, looked up through L().
    SettingsSheetFrame(const QString& title, QWidget* parent);
    void setContent(QWidget* content);
    // Puts a view at the trailing end of the header.
    void addHeaderAccessory(QWidget* accessory);
    // The sheet's texts in the interface language (the title and buttons are there already).
    SettingsRowTexts& texts() const { return *localized; }
    // Appends a footer button; `returnKey`/`escapeKey`: the key that presses it.
    QAbstractButton* addButton(const QString& label, bool primary, bool returnKey, bool escapeKey,
                               std::function<void()> action);
    // Lets the sheet's own fill show through a scroll area and the content it holds (a scroll area
    // fills them with the window colour of the light appearance otherwise). After setWidget().
    static void seeThrough(QScrollArea& scroll);
    // A divider line across the sheet, tinted.
    QFrame* divider(QWidget* parent);
    // Draws `part` (a label or a divider line) in `colour` as resolved for the appearance the sheet
    // draws in, now and whenever that appearance changes.
    void tint(QWidget& part, DynamicColor colour);
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTint(QWidget& part, const DynamicColor& colour) const;
    void followAppearance();

    QString titleText;
    SettingsRowTexts* localized;
    QLabel* title;
    QHBoxLayout* header;
    QVBoxLayout* column;
    QHBoxLayout* footer;
    std::vector<std::pair<QString, QAbstractButton*>> buttons;
    QAbstractButton* returnButton = nullptr;
    QAbstractButton* escapeButton = nullptr;
    std::vector<std::pair<QPointer<QWidget>, DynamicColor>> tinted;
};

} // namespace velmor
