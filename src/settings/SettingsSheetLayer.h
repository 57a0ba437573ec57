#pragma once
// A settings sheet presented over a window: the layer covers the whole window with the dimmed
// backdrop the main window's dialogs use (black at 12 %), takes every click and key that the sheet
// leaves (so nothing behind it can be worked while the sheet is up, and Esc never reaches the
// window), and holds the sheet centred with a soft shadow and a thin border. It follows the
// window's size, and goes when the sheet goes. Main thread.

#include "settings/SettingsSheetFrame.h"

#include <QPointer>

namespace velmor {

class SettingsSheetLayer : public QWidget {
public:
    // Covers `window` (a top-level widget) and shows `sheet` on it, taking the sheet over.
    SettingsSheetLayer(SettingsSheetFrame* sheet, QWidget& window);

    static constexpr double kBackdropOpacity = 0.12;

    SettingsSheetFrame* sheet() const { return shown.data(); }
    // The sheet's frame in the layer: its own size, centred.
    QRect sheetFrame() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();

    QPointer<SettingsSheetFrame> shown;
    QPointer<QWidget> focusBefore; // the window's focused control as the sheet came, which gets it back
};

} // namespace velmor
