#pragma once
#include <QBrush>
#include <QRect>

class QPainter;

namespace velmor::graphics {

// Fills `area` (the painter's coordinates) with `brush` as one fill would, on the calling thread.
// Qt's raster engine hands a blended fill of more than about a hundred rows to its global thread
// pool in strips and waits for them, and velmor keeps that pool at one thread: a whole-panel fill
// would be done by that thread alone, after its wake-up, while the caller waits. Bands of fewer
// rows are blended where they are asked for. Where the painter does not map the area onto whole
// device pixels, it is filled at once: bands would meet inside pixels and blend them twice; so is a
// fill a painter records to draw later.
void fillInBands(QPainter& painter, const QRect& area, const QBrush& brush);

// Device rows a band holds: few enough that the raster engine keeps it on the calling thread.
inline constexpr int kFillBandRows = 64;

} // namespace velmor::graphics
