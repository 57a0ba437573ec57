#pragma once

namespace velmor {

// The switcher grid's size for a number of cards: columns and rows, the grid's width and height,
// the height of all gaps between rows, and the gap itself (always 16).
struct SwitcherGridMetrics {
    int columns = 0;
    int rows = 0;
    double width = 0;
    double height = 0;
    double rowGaps = 0;
    double gap = 16;
    bool operator==(const SwitcherGridMetrics&) const = default;
};

} // namespace velmor
