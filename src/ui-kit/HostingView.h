#pragma once
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <utility>

namespace velmor {

// A widget that shows a view value: the owner replaces the value as a whole whenever what it shows
// changes, and the widget repaints. Root is a value with `void paint(QPainter&, QSizeF) const` and
// `==`; one that has an ideal size (`QSizeF idealSize() const`) gives the widget its size hint.
// Main thread.
template <class Root>
class HostingView : public QWidget {
public:
    explicit HostingView(Root root, QWidget* parent = nullptr) : QWidget(parent), value(std::move(root))
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    const Root& rootView() const { return value; }
    void setRootView(Root root)
    {
        if (root == value) return;
        value = std::move(root);
        update();
    }

    QSize sizeHint() const override
    {
        if constexpr (requires(const Root& r) { r.idealSize(); }) return value.idealSize().toSize();
        else return QWidget::sizeHint();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        value.paint(painter, QSizeF(size()));
    }

private:
    Root value;
};

} // namespace velmor
