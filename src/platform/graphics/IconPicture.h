#pragma once
// Pictures of icons that come from outside (an app's desktop entry, the icon theme, a file's
// kind): PNG and XPM files read through Qt, shrunk while read when they are larger than asked;
// SVG files drawn at the size asked, through Qt's SVG image plugin, but only when their cost is
// bounded. An SVG is a program of sorts: one that asks for a huge canvas, nests without end, or
// multiplies its drawing through references (a <use> of a group of <use>s of a group …, which
// grows exponentially in a few hundred bytes) would hold a worker for as long as it likes, and
// deep nesting overflows the renderer's stack. So an SVG is read whole first, its drawn elements
// counted with every reference followed, and refused (a null picture: the caller shows its
// stand-in) past these bounds. Drawing is then bounded by that count times the pixels asked for.
// Any thread.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace velmor::graphics {

struct SvgBounds {
    qsizetype largestFile = 1 << 20;  // bytes; compressed SVG (svgz) is refused outright
    int largestSide = 4096;           // the canvas the SVG asks for, in pixels, on either side
    int deepestNesting = 128;         // elements inside elements
    qint64 mostDrawnElements = 20000; // elements drawn, each reference counted as often as it is drawn
};

// The picture of an icon file `side` pixels on its longer side at most (never enlarged, but an
// SVG is drawn at `side`), premultiplied; null when the file cannot be read or is refused.
QImage readIconPicture(const QString& path, int side);

// The picture of SVG text drawn `side` pixels on its longer side; null when refused or unreadable.
QImage readSvgIcon(const QByteArray& svg, int side, const SvgBounds& bounds = {});

// Whether Qt can draw SVG here at all (its SVG image plugin, libqt6svg6, is installed).
bool canDrawSvg();

} // namespace velmor::graphics
