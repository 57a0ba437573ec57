#pragma once
// What the floating title's bubble shows: the selected card's title, whether its window is
// minimized, where the tooltip panel stands, the bubble's width and where its arrow points. Each
// published field signals its change, so the bubble redraws. The last four fields are fixed when the
// tooltip is made. Main thread.

#include "platform/Geometry.h"

#include <QObject>
#include <QString>

namespace velmor {

class FloatTooltipState final : public QObject {
    Q_OBJECT
public:
    bool visible() const { return isVisible; }
    const QString& title() const { return text; }
    bool dimmed() const { return isDimmed; }
    const platform::ScreenRect& windowFrame() const { return frame; }
    double bubbleWidth() const { return width; }
    double arrowCenterX() const { return arrowX; }

    void setVisible(bool visible);
    void setTitle(const QString& title);
    void setDimmed(bool dimmed);
    void setWindowFrame(const platform::ScreenRect& windowFrame);
    void setBubbleWidth(double bubbleWidth);
    void setArrowCenterX(double arrowCenterX);

    double fontSize = 13;
    bool liquidGlass = false;
    bool highTransparency = false; // the clear glass variant
    double opacity = 1.0;          // when not drawn as glass

    // The bubble's opacity: hidden 0, a minimized window's 72 %, times the opacity setting unless
    // the bubble is glass.
    double viewOpacity() const;

signals:
    void visibleChanged();
    void titleChanged();
    void dimmedChanged();
    void windowFrameChanged();
    void bubbleWidthChanged();
    void arrowCenterXChanged();

private:
    bool isVisible = false;
    QString text;
    bool isDimmed = false;
    platform::ScreenRect frame;
    double width = 0;
    double arrowX = 0;
};

} // namespace velmor
