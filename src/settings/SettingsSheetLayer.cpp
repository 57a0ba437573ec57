/*
 * Presents a settings sheet over its window and takes it away again. present() builds a layer as a
 * child of the window; the layer adopts the sheet, centres it, moves the focus into it and centres
 * it again when the window resizes. Closing goes through the sheet's dismiss action, which hides
 * the layer, and hiding hands the focus back; the deletion follows later. A sheet destroyed by
 * other means takes the layer with it.
 */
#include "settings/SettingsSheetLayer.h"

#include "settings/SettingsSheetPresenter.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace velmor {

void SettingsSheetPresenter::present(SettingsSheetFrame* sheet, QWidget& from, std::function<void()> closed)
{
    auto* layer = new SettingsSheetLayer(sheet, *from.window());
    // The action is stored in the sheet and the layer owns the sheet, so it holds the layer
    // through a QPointer and does nothing once the layer is gone. `closed` comes after hide(),
    // when the focus has already been handed back.
    sheet->dismiss = [layer = QPointer<SettingsSheetLayer>(layer), closed = std::move(closed)] {
        if (!layer) return;
        // The sheet's own button is still running: the layer goes on the next turn.
        layer->hide();
        layer->deleteLater();
        if (closed) closed();
    };
}

namespace {
// Not owned: whoever installs a presenter keeps it alive until another one, or nullptr, replaces
// it.
SettingsSheetPresenter* installedOverWindow = nullptr;
}

SettingsSheetPresenter& SettingsSheetPresenter::overWindow()
{
    static SettingsSheetPresenter presenter;
    return installedOverWindow ? *installedOverWindow : presenter;
}

SettingsSheetPresenter* SettingsSheetPresenter::installOverWindow(SettingsSheetPresenter* presenter)
{
    return std::exchange(installedOverWindow, presenter);
}

SettingsSheetLayer::SettingsSheetLayer(SettingsSheetFrame* sheet, QWidget& window) : QWidget(&window), shown(sheet)
{
    setFocusPolicy(Qt::StrongFocus);
    sheet->setParent(this);
    sheet->adjustSize();
    window.installEventFilter(this);
    // `closed` does not run on this path, since only the dismiss action calls it.
    connect(sheet, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
    place();
    show();
    raise();
    // Read before the sheet takes the focus, or the sheet itself would be remembered.
    focusBefore = window.focusWidget();
    sheet->show();
    sheet->setFocus();
}

QRect SettingsSheetLayer::sheetFrame() const
{
    if (!shown) return {};
    const QSize size = shown->size();
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void SettingsSheetLayer::place()
{
    setGeometry(parentWidget()->rect());
    if (shown) shown->setGeometry(sheetFrame());
}

bool SettingsSheetLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void SettingsSheetLayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(kBackdropOpacity * 255))));
    if (!shown) return;
    const QRectF frame = QRectF(sheetFrame());
    // A soft shadow below the sheet, built of widening translucent outlines.
    constexpr int kShadowSteps = 12;
    // Each outline reaches 1.5 further on every side than the next inner one, and all sit 8 lower
    // than the sheet. Their faint fills add up where they overlap, from about 2 % black at the
    // outer edge to about 21 % in the middle, which the card then covers.
    for (int i = kShadowSteps; i >= 1; --i) {
        QPainterPath ring;
        const double grow = i * 1.5;
        ring.addRoundedRect(frame.adjusted(-grow, -grow + 8, grow, grow + 8), SettingsSheetFrame::kCornerRadius + grow,
                            SettingsSheetFrame::kCornerRadius + grow);
        p.fillPath(ring, QColor(0, 0, 0, 5));
    }
    const screens::Appearance appearance = effectiveAppearance(*this);
    QPainterPath card;
    card.addRoundedRect(frame, SettingsSheetFrame::kCornerRadius, SettingsSheetFrame::kCornerRadius);
    p.fillPath(card, DynamicColor::windowBackground().resolved(appearance));
    QPen border(withOpacity(DynamicColor::label().resolved(appearance), 0.10));
    border.setWidthF(0.5);
    p.setPen(border);
    p.drawPath(card);
}

void SettingsSheetLayer::hideEvent(QHideEvent* event)
{
    // Before Qt moves the focus on from the hidden sheet to the next control of the window.
    if (focusBefore && focusBefore->isVisible()) focusBefore->setFocus(Qt::OtherFocusReason);
    QWidget::hideEvent(event);
}

// The backdrop is no way out of a sheet: clicks on it do nothing, and keys the sheet left stop here.
void SettingsSheetLayer::mousePressEvent(QMouseEvent* event) { event->accept(); }
void SettingsSheetLayer::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void SettingsSheetLayer::keyPressEvent(QKeyEvent* event) { event->accept(); }

} // namespace velmor
