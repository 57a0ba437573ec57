#pragma once
// The floating title's bubble, drawn from its state: the title on one line in the app's font,
// elided in the middle, in the stored title colour or the theme's text colour; under it the bubble
// shape, as glass (systems from 26 on, when the state says so) or as the regular material. It
// redraws whenever a published field of the state changes. Main thread.

#include "platform/screens/Appearance.h"
#include "switcher-views/FloatTooltipState.h"
#include "switcher-views/SwitcherFloatTooltipShape.h"

#include <QColor>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmor {

class SwitcherFloatTooltipView final : public QWidget {
public:
    explicit SwitcherFloatTooltipView(std::shared_ptr<FloatTooltipState> state, QWidget* parent = nullptr);

    const std::shared_ptr<FloatTooltipState>& state() const { return model; }

    static constexpr double kHorizontalPadding = 10;
    static constexpr double kVerticalPadding = 6;
    static constexpr double kArrowHeight = 8;

    // What the bubble is drawn with now.
    SwitcherFloatTooltipShape shape() const;
    QColor textColor() const;
    bool drawsGlass() const;
    screens::Appearance colorScheme() const;
    // Where the bubble's drawing ends up in the view's own coordinates: the text's line and the
    // shape's rectangle (the bubble's width, its natural height, top aligned).
    QRectF bubbleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<FloatTooltipState> model;
};

} // namespace velmor
