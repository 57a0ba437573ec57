#pragma once
// The help bubble of a settings row: the help text at 11 points in the secondary colour, line
// spacing 2, wrapped in a column 220 points wide (as tall as the text needs) with 12 points around
// it, on a rounded bubble whose arrow on the bottom edge points at the button below. It is a popup
// window: a click anywhere outside closes it, and a click on its own button only closes it (the
// press is not handed on to the button, which would open it again). Changing the text re-wraps it
// in place, the arrow staying on the button. Owned by its help button, whose appearance it draws
// in. Main thread.

#include <QPoint>
#include <QWidget>

#include <functional>

class QTextLayout;

namespace velmor {

class SettingsHelpPopover : public QWidget {
public:
    // `button`: the help button that owns it.
    explicit SettingsHelpPopover(QWidget* button);

    static constexpr int kTextWidth = 220;
    static constexpr int kPadding = 12;
    static constexpr double kTextPoints = 11;
    static constexpr double kLineSpacing = 2;
    static constexpr int kArrowHeight = 8;
    static constexpr double kArrowHalfWidth = 9;
    static constexpr double kCornerRadius = 9;

    void setText(const QString& text);
    const QString& text() const { return helpText; }
    // The wrapped text's height at the column width.
    int textHeight() const;

    // Shows the bubble with its arrow tip at `tip` (global coordinates), above it.
    void present(QPoint tip);
    QPoint arrowTip() const { return tip; }

    // Called when the bubble closes, however it closes.
    std::function<void()> onClosed;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layOut();
    // Wraps the text at the column width; each line's top, from the column's top.
    int wrap(QTextLayout& layout) const;

    QString helpText;
    QWidget* button;
    QPoint tip;
};

} // namespace velmor
