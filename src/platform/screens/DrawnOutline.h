#pragma once
#include <QRegion>

#include <functional>
#include <optional>

class QImage;
class QPainterPath;
class QRectF;
class QWidget;

namespace velmor::screens {

// The outline of what a clear window's content draws: the pixels it covers enough to show. Where no
// compositing manager runs, a display shows a window's pixels as they are, without blending them
// over what lies behind; there each clear window of ours is cut to this outline, so that around it
// the desktop shows, live, instead of black. A content says how to work its outline out (cheaply,
// from its own layout) when it knows; otherwise the windowing paints it off the screen and takes
// the pixels at least half covered. Main thread.

// Sets how `content` answers its outline, in its own coordinates, whenever asked (before each of
// its window's paints); null takes it away.
void setDrawnOutline(QWidget& content, std::function<QRegion()> outline);
// The outline `content` answers; none when it says nothing.
std::optional<QRegion> drawnOutline(const QWidget& content);
// Whether `content` answers one.
bool answersOutline(const QWidget& content);

// What a pixel's alpha must reach to count as drawn: half covered. The soft shadows and faint
// tints under our drawings stay out; a display without a compositor could only show them as dark
// smudges over black.
inline constexpr int kDrawnAlpha = 128;

// The pixels whose centres lie inside `path`.
QRegion outlineOf(const QPainterPath& path);
// A rounded rectangle's pixels.
QRegion roundedOutline(const QRectF& rect, double radius);
// The pixels of `image` drawn at least kDrawnAlpha, shown over `frame` (the image stretched over it).
QRegion outlineOfPixels(const QImage& image, const QRectF& frame);
// `content` painted off the screen (its children too, nothing of its window's background): the
// pixels it draws at least kDrawnAlpha, in its own coordinates.
QRegion renderedOutline(QWidget& content);

} // namespace velmor::screens
