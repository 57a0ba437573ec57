#pragma once
// The dotted hairline between the rows of a preference card: 1 point high, as wide as offered, in
// the secondary colour at 22 %. Main thread.

#include <QWidget>

namespace velmor {

class PreferenceDottedLine : public QWidget {
public:
    explicit PreferenceDottedLine(QWidget* parent = nullptr);

    static constexpr double kOpacity = 0.22;

    QSize sizeHint() const override { return QSize(0, 1); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmor
