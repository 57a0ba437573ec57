#pragma once
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace velmor {

// Soft shadows as pre-blurred pictures, made once per shape, size, colour, blur and scale and then
// only drawn: a card's paint costs a few image draws, not a blur. Main thread.
namespace SwitcherShadowCache {

// Draws the shadow of `shape` (in the painter's points) blurred by `radius` points, moved by
// `offset`, in `color`. A clear colour draws nothing. `shapeKey` names the shape's kind (the cache
// key holds the shape's size besides), so two shapes of the same kind and size share a picture.
void draw(QPainter& painter, const QPainterPath& shape, const QString& shapeKey, double radius, QPointF offset,
          const QColor& color);

// The pixels per point of what `painter` draws now: its device transform's scale.
double pixelsPerPoint(const QPainter& painter);

// Pictures made since the process started (tests and benchmarks read it).
long long picturesMade();
void clear();

} // namespace SwitcherShadowCache

} // namespace velmor
