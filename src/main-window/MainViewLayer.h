#pragma once
#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

namespace velmor {

// One of the main view's modal layers: a backdrop over the whole window that takes every click
// outside the card, and the card centred on it (clipped to its rounded rectangle, a thin border
// over it, a soft shadow under it). The settings card lies on the window background; the dialogs'
// cards on the themed glass. The layer covers its parent. Main thread.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Kind layerKind;
    std::function<void()> onBackdropClick;
    QPointer<QWidget> contentView;
};

} // namespace velmor
