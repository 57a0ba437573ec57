#include "platform/x11/PaintedMapExposures.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velmor::x11 {
namespace {

constexpr uint32_t kPanel = 0x4600006, kOther = 0x4600009;

// What the server made before it came to the whole paint is answered by that paint; what it made
// once past it (a window covered ours and went away) is answered as always, and so is everything of
// a window painted no such way. Sequence numbers wrap at 16 bits.
TEST(PaintedMapExposures, OnlyWhatTheServerMadeBeforeTheWholePaintIsCovered)
{
    struct Case {
        const char* what;
        uint32_t mark;          // the request after which the paint is sent
        uint32_t window;        // the event's window
        uint16_t sequence;      // the event's
        bool covered;
    };
    const Case cases[] = {
        {"the map's expose", 1000, kPanel, 990, true},
        {"the map's expose, just before the mark", 1000, kPanel, 999, true},
        {"an expose at the mark", 1000, kPanel, 1000, false},
        {"an expose past the mark", 1000, kPanel, 1500, false},
        {"another window's expose", 1000, kOther, 990, false},
        {"the map's expose across a wrap", 0x10005, kPanel, 0xfffe, true},
        {"an expose past the mark across a wrap", 0x1fffe, kPanel, 0x0003, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaintedMapExposures exposures;
        exposures.paintedWhole(kPanel, c.mark);
        EXPECT_EQ(exposures.madeBeforePaint(c.window, c.sequence), c.covered);
    }
}

TEST(PaintedMapExposures, AnEventPastThePaintOrAnUnmapEndsTheCover)
{
    PaintedMapExposures exposures;
    exposures.paintedWhole(kPanel, 1000);
    EXPECT_TRUE(exposures.madeBeforePaint(kPanel, 998));  // the map's notice
    EXPECT_TRUE(exposures.madeBeforePaint(kPanel, 998));  // its expose
    EXPECT_FALSE(exposures.madeBeforePaint(kPanel, 1002)); // past the paint
    // Once the server is past the paint, nothing of the window is covered any more.
    EXPECT_FALSE(exposures.madeBeforePaint(kPanel, 990));

    exposures.paintedWhole(kPanel, 3000);
    exposures.unmapped(kPanel);
    EXPECT_FALSE(exposures.madeBeforePaint(kPanel, 2990));
    // A later map painted whole is covered again.
    exposures.paintedWhole(kPanel, 5000);
    EXPECT_TRUE(exposures.madeBeforePaint(kPanel, 4990));
}

} // namespace
} // namespace velmor::x11
