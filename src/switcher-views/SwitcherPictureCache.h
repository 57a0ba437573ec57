#pragma once
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <cmath>
#include <compare>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <vector>

class QPainter;

namespace velmor {

// Layers of a card drawn once into a picture at the painter's pixel scale and then copied pixel for
// pixel: paths, clips, smooth scaling and text cost one drawing per layer, not one per paint. The
// picture is placed on whole device pixels; its content keeps the layer's quarter-pixel phase.
// Main thread.
class SwitcherPictureCache {
public:
    // What the layer's drawing depends on besides the pixel scale and phase, which the cache adds.
    struct Key {
        QString kind;
        std::vector<qint64> values;
        std::weak_ordering operator<=>(const Key&) const = default;
    };

    // Keeps at most `capacity` pictures of together at most `byteBudget` bytes, dropping the least
    // recently drawn first.
    SwitcherPictureCache(size_t capacity, qint64 byteBudget) : capacity(capacity), byteBudget(byteBudget) {}

    // The pictures of small layers (plates, icons, lights, titles), shared by every card.
    static SwitcherPictureCache& shared();

    // Draws the layer `paint` draws inside `bounds` (the painter's points), from the picture kept
    // under `key` or a new one. Only the part inside `visible` shows when one is given. The device
    // pixels of `covered` are left out: the caller paints them over with opaque pixels next, so what
    // the layer put there would never be seen. A painter that rotates or shears gets `paint` itself,
    // as does a layer too large to keep.
    void draw(QPainter& painter, const QRectF& bounds, Key key, const std::function<void(QPainter&)>& paint,
              std::optional<QRectF> visible = std::nullopt, std::optional<QRect> covered = std::nullopt);

    // The picture kept under `key` (as is: no scale or phase is added to the key), made by `make`
    // when there is none; a null picture is not kept.
    QImage picture(const Key& key, const std::function<QImage()>& make);

    void clear();
    // Pictures made since the cache was made (tests and benchmarks read it).
    long long picturesMade() const { return made; }

private:
    // Keeps a new picture, dropping the least recently drawn ones over the limits.
    const QImage& keep(Key key, QImage picture);

    struct Entry {
        QImage picture;
        std::list<Key>::iterator age;
    };
    size_t capacity;
    qint64 byteBudget;
    qint64 bytes = 0;
    std::map<Key, Entry> pictures;
    std::list<Key> recentFirst;
    long long made = 0;
};

// Adds a colour to a key as its 64-bit rgba.
inline qint64 keyValue(const QColor& color) { return qint64(color.rgba64()); }
// Adds a length to a key in 1/100 points.
inline qint64 keyValue(double length) { return qint64(std::llround(length * 100)); }

} // namespace velmor
