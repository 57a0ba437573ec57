#include "platform/x11/PaintedMapExposures.h"

namespace velmor::x11 {

void PaintedMapExposures::paintedWhole(uint32_t window, uint32_t mark) { marks[window] = uint16_t(mark); }

bool PaintedMapExposures::madeBeforePaint(uint32_t window, uint16_t sequence)
{
    const auto it = marks.find(window);
    if (it == marks.end()) return false;
    // An event carries the number of the last request the server had taken when it made it.
    if (int16_t(uint16_t(sequence - it->second)) < 0) return true;
    marks.erase(it);
    return false;
}

} // namespace velmor::x11
