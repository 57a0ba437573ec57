#pragma once
// A label of plain text that lays out and draws its text once per look into a picture of whole
// device pixels and copies it on every later repaint. A page that scrolls over a backdrop repaints
// each of its labels every frame; shaping and blending the glyphs again each time cost more than
// the rest of the frame's text put together. The picture is made again when anything the label
// draws from changes (text, font, colours, size, alignment, wrapping, direction, enabled state,
// pixel scale). Rich text, pictures and selectable text draw as a plain label does. Main thread.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QMargins>
#include <QPainter>
#include <QSize>
#include <QString>

namespace velmor {

class PictureLabel : public QLabel {
public:
    explicit PictureLabel(QWidget* parent = nullptr);
    PictureLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QString text;
        QFont font;
        QColor colour;
        QSize size;
        qreal ratio = 0;
        int alignment = 0;
        bool wordWrap = false;
        int indent = 0;
        int margin = 0;
        QMargins contents;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool enabled = true;
        bool operator==(const Look&) const = default;
    };
    Look currentLook(qreal ratio) const;
    bool drawsPlainText() const;
    void drawText(QPainter& painter) const;

    QImage picture;
    Look pictureLook;
};

} // namespace velmor
