#pragma once
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

namespace velmor {

// One of the main view's modal layers: a backdrop over the whole window that takes every click
// outside the card, and the card centred on it (clipped to its rounded rectangle, a thin border
// over it, a soft shadow under it). The settings card lies on the window background; the dialogs'
// cards on the themed glass, which frosts what the window draws beneath the card (the dock, the
// permission bar, a dialog under a picker): taken once when the card first draws, since nothing
// beneath a modal card changes while it is up, and again when the window's size changes. The
// layer covers its parent. Main thread.
class MainViewLayer : public QWidget {
public:
    enum class Kind { settings, addApp, batchAdd, appPicker, ignoredApps };
    static QString name(Kind kind);

    struct Style {
        QColor backdrop;
        QSizeF cardSize;
        double cornerRadius = 14;
        double borderOpacity = 0.10;
        bool glassCard = true;
    };
    static Style style(Kind kind);

    MainViewLayer(Kind kind, std::function<void()> backdropClick, QWidget* parent = nullptr);

    Kind kind() const { return layerKind; }
    // The card's frame in the layer (centred).
    QRectF cardFrame() const;
    // The view inside the card (owned by the layer), sized to the card.
    void setContent(QWidget* content);
    QWidget* content() const { return contentView.data(); }

    // A click at a point of the layer: outside the card it runs the backdrop's action.
    void click(QPointF point);

    // Takes what lies beneath the card now (the parent's lower children) and frosts it for the
    // glass; the owner calls it when the layer comes and when the window's size changes. Drawing
    // the others from inside this layer's own painting would draw nothing.
    void frostBeneath();
    // What the card's glass shows of the views beneath it, frosted; null before frostBeneath() and
    // for the settings card.
    const QImage& frostedBeneath() const { return beneath; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The parent's lower children drawn over the card's frame, as the window shows them.
    QImage pictureBeneath(double scale) const;

    Kind layerKind;
    std::function<void()> onBackdropClick;
    QPointer<QWidget> contentView;
    QImage beneath;
};

} // namespace velmor
