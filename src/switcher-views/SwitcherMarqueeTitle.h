#pragma once
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace velmor {

// A card's title on one line: centred when it fits, cut in the middle when it does not. When the
// card lets it scroll and it is too long by more than half a font size, it slides left to show its
// end, holds, slides back, holds, and again. The offset is a pure function of the uptime, so a
// dropped frame never makes it lag or jump back. Main thread.
struct SwitcherMarqueeTitle {
    QString text;
    QColor color;
    double width = 0;
    double height = 0;
    bool scrolling = false;
    double fontSize = 18;
    double scrollSpeed = 40; // points per second; 0 or less: a fixed travel time

    static constexpr double kHold = 0.9;         // at the start and at the end
    static constexpr double kFixedTravel = 2.4;  // with no speed: a cycle of 6.6 s
    static constexpr double kThresholdShare = 0.5; // of the font size

    // Kept while the view stays at its place.
    struct State {
        double textWidth = 0;   // the text's natural width on one line, once measured
        double startUptime = 0; // origin of the scroll cycle
        bool operator==(const State&) const = default;
    };

    QFont font() const;
    // The text's natural width on one line in the title font.
    double measuredWidth() const;

    double overflow(double textWidth) const { return textWidth > width ? textWidth - width : 0; }
    // Scrolling is allowed and the title is too long by more than the threshold.
    bool moves(double textWidth) const { return scrolling && overflow(textWidth) > kThresholdShare * fontSize; }
    // Seconds of one slide.
    double travel(double textWidth) const;
    // How far the text is shifted left at `uptime`; 0 unless it moves.
    double offset(double uptime, const State& state) const;

    // Draws into `box` (width × height), clipped to it.
    void paint(QPainter& painter, const QRectF& box, const State& state, double uptime) const;

    bool operator==(const SwitcherMarqueeTitle&) const = default;
};

} // namespace velmor
