#pragma once
// A plain view filled with one colour: the tint layer of a frosted glass, between the material and
// the content. Clipped to the glass's rounded shape when the glass has one. Main thread.

#include <QColor>
#include <QWidget>

namespace velmor {

class GlassTintView : public QWidget {
    Q_OBJECT
public:
    explicit GlassTintView(QWidget* parent = nullptr);

    const QColor& backgroundColor() const { return color; }
    void setBackgroundColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color = Qt::transparent;
};

} // namespace velmor
