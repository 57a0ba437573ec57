#pragma once
// A push button drawn in a DialogButtonStyle: its text is the label, its pressed and enabled states
// come from the button, and it follows the appearance and the accent colour it draws in. It is as
// large as its body; a larger frame centres the body. Main thread.

#include "ui-kit/DialogButtonStyle.h"

#include <QAbstractButton>

namespace velmor {

class DialogButton : public QAbstractButton {
public:
    DialogButton(const QString& label, DialogButtonStyle style, QWidget* parent = nullptr);

    const DialogButtonStyle& style() const { return buttonStyle; }
    // The body as the button would draw it now.
    DialogButtonBody body() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DialogButtonStyle buttonStyle;
};

} // namespace velmor
