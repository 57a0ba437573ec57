#pragma once
#include <QImage>
#include <QSize>

#include <cstdint>

namespace velmor::sim {

// Draws a window's picture: a pattern derived from its number, so that every capture of the same
// window at the same size is the same image and different windows differ. Shared by window-server
// captures and screen captures. Any thread.
class WindowRenderer {
public:
    struct Options {
        int transparentMargin = 0; // fully transparent border, in pixels
        bool transparent = false;  // a fully transparent image (a capture that came back blank)
        int variant = 0;           // another picture of the same window (its content changed)
    };

    // Format_ARGB32_Premultiplied, at least 1×1.
    static QImage render(uint32_t wid, QSize pixels, Options options);
    static QImage render(uint32_t wid, QSize pixels) { return render(wid, pixels, Options{}); }
    // The window's base colour, for tests that check which window a picture shows.
    static QRgb baseColor(uint32_t wid, int variant = 0);
};

} // namespace velmor::sim
