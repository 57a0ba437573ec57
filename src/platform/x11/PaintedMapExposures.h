#pragma once
#include <cstdint>
#include <unordered_map>

namespace velmor::x11 {

// Which of the server's exposures of our windows ask for nothing new. A window mapped ahead of Qt's
// show is painted whole and sent right after its map; what the server exposed of it before it came
// to that paint (the map's own exposures, and the expose Qt makes of the map's notice) would each
// have Qt send the same pixels again: for a panel, megabytes the server copies twice more just as
// the panel's pictures are due. An exposure the server made once past the paint is answered as
// always (something covered the window and went away). Sequence numbers are the 16 bits of them the
// server's events carry. Main thread.
class PaintedMapExposures {
public:
    // The window is painted whole and sent after the request numbered `mark`.
    void paintedWhole(uint32_t window, uint32_t mark);
    // Whether the server made an event of the window (an expose, the notice of its map) before it
    // came to the paint: then what it exposed is sent already. A window the server has come past
    // the paint for is forgotten, so that no mark outlives a wrap of the sequence numbers.
    bool madeBeforePaint(uint32_t window, uint16_t sequence);
    // The window left the screen: what exposes it next is answered.
    void unmapped(uint32_t window) { marks.erase(window); }

private:
    std::unordered_map<uint32_t, uint16_t> marks; // window → the paint's mark
};

} // namespace velmor::x11
