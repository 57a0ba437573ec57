#pragma once
// The key cap of an ordinary key ("Tab", "esc", an app's key, an action key), by its label shown as
// it is: 22-point semibold on one line, shrinking to 0.6 of that before it is cut. Main thread.

#include "tutorial/KeycapView.h"

namespace velmor {

class MainKeycapView : public KeycapView {
public:
    MainKeycapView(QString label, bool highlight, QWidget* parent = nullptr);

    const QString& label() const { return text; }
    void setLabel(const QString& label);
    // The label as it fits in the cap.
    FittedText fittedLabel() const;

protected:
    void paintContent(QPainter& painter, const QRectF& box, const QColor& textColor) override;
    QString contentKey() const override { return text; }

private:
    QString text;
};

} // namespace velmor
