#pragma once
// The segmented picker of a settings row: one checkable segment per choice side by side in a
// rounded track, the chosen one raised. The owner shows a value (setSelection, which tells nobody)
// and hears only the user's clicks that change the choice (onPicked), so a picker that follows a
// stored key never writes back what it was told. Dimmed while disabled. Main thread.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;

namespace velmor {

class SettingsSegmentedPicker : public QWidget {
public:
    struct Segment {
        QString value;
        QString label;
    };

    // `minimumSegmentWidth`: the least width of a segment's label area (0: its text's width).
    SettingsSegmentedPicker(std::vector<Segment> segments, int minimumSegmentWidth = 0, QWidget* parent = nullptr);

    static constexpr int kHeight = 22;
    static constexpr double kTextPoints = 12;
    static constexpr int kSegmentPadding = 10;
    static constexpr double kCornerRadius = 6;
    static constexpr double kInset = 2;

    // Shows the segment stored as `value` (none: no segment) without calling onPicked.
    void setSelection(const std::optional<QString>& value);
    std::optional<QString> selection() const;
    QStringList values() const;
    // The segment of a value, for a click; null when no segment stores it.
    QAbstractButton* segment(const QString& value) const;

    // A click that chose another segment: its value.
    std::function<void(const QString& value)> onPicked;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeSegments();

    std::vector<Segment> segments;
    int minimumWidth;
    QButtonGroup* group;
    std::vector<QAbstractButton*> buttons;
    std::optional<QString> shown;
};

} // namespace velmor
