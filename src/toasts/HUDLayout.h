#pragma once
// The size of a toast's panel and its inner layout, worked out before anything is drawn so the
// panel is made at its final size and never resized. Plain functions over measured text; tests give
// their own measurements.

#include "platform/Geometry.h"
#include "toasts/HUDConfig.h"

#include <QFont>
#include <QString>

#include <functional>

namespace velmor {

class HUDLayout {
public:
    HUDLayout() = delete;

    struct Metrics {
        // The message's width on one line.
        std::function<double(const QString&)> singleLineWidth;
        // The message's height when wrapped at the given width.
        std::function<double(const QString&, double width)> wrappedHeight;
        double symbolWidth = 0;
        double symbolHeight = 0;

        // Measured with the toast's own fonts.
        static Metrics system();
    };

    static constexpr double kMinWidth = 120;
    static constexpr double kMaxWidth = 500;
    static constexpr double kMaxTextWidth = 440;
    static constexpr double kPaddingX = 14;
    static constexpr double kPaddingY = 9;
    static constexpr double kSpacing = 7;
    static constexpr double kCornerRadius = 10;
    static constexpr double kMessagePoints = 12.5;
    static constexpr double kSymbolPoints = 15;

    // The message's one-line width rounded up, plus 60 with a symbol or 36 without, within 120…500.
    static double width(const HUDConfig& config, const Metrics& metrics);
    // The width the message may take inside a panel of that width.
    static double textWidth(const HUDConfig& config, double panelWidth, const Metrics& metrics);
    // Width and fitting height, each rounded up.
    static platform::Size size(const HUDConfig& config, const Metrics& metrics);

    // The fonts: the system font at 12.5 points, medium, for the message; 15 points for the symbol.
    static QFont messageFont();
    static QFont symbolFont();
};

} // namespace velmor
