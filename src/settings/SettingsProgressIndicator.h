#pragma once
// The spinning progress indicator of the settings, drawn as twelve spokes fading round the circle
// at the small (16 pt) or regular (32 pt) control size. Its phase follows the dispatch clock at
// each drawing, so it keeps no timer of its own. Main thread.

#include <QWidget>

namespace velmor {

class SettingsProgressIndicator : public QWidget {
public:
    enum class Size { small, regular };
    explicit SettingsProgressIndicator(Size size, QWidget* parent = nullptr);

    static int side(Size size) { return size == Size::small ? 16 : 32; }
    Size controlSize() const { return indicatorSize; }
    QSize sizeHint() const override { return QSize(side(indicatorSize), side(indicatorSize)); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Size indicatorSize;
};

} // namespace velmor
