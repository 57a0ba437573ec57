#pragma once
// The tutorial bubble: the lesson content at the width the controller measured, in a rounded body
// (FirstLaunchTooltipShape, radius 10, no arrow) filled opaque white under the stored panel theme's
// gradient, with a hairline border and a soft shadow, 12 points of room on every side. Always in the
// light appearance, whatever the system's: a fixed light palette and appearance on the whole subtree,
// from which every painted colour inside is taken. Main thread.

#include "launcher/DockApp.h"
#include "tutorial/FirstLaunchHintContent.h"
#include "tutorial/FirstLaunchTooltipShape.h"

#include <QWidget>

#include <vector>

namespace velmor {

class PanelThemeGradient;

class FirstLaunchHintView : public QWidget {
public:
    static constexpr int kOuterPadding = 12;
    static constexpr double kArrowWidth = 12;
    static constexpr double kArrowHeight = 0;
    static constexpr double kCornerRadius = 10;

    FirstLaunchHintView(std::vector<DockApp> apps, ModifierFlagsObserver& flagsObserver, FirstLaunchHintSelection& selection,
                        double contentWidth, double arrowCenterX, FirstLaunchHintContent::Actions actions,
                        QWidget* parent = nullptr);

    FirstLaunchHintContent* content() const { return hintContent; }
    // The bubble's outline in its body's coordinates.
    FirstLaunchTooltipShape shape() const;
    // The body: the view less its outer padding.
    QRectF bodyRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double arrowCenterX = 0;
    FirstLaunchHintContent* hintContent = nullptr;
    PanelThemeGradient* gradient = nullptr;
};

} // namespace velmor
