#pragma once
// The card pictures a session fitted from cached pictures, one per window, each with what it was
// fitted from: the cached picture (its cache key), the window's size and the canvas (height, scale,
// fit mode). Fitting is a pure function of these, so a session opening over the same cached
// pictures on the same canvas takes the pictures made before instead of fitting each one again; a
// new picture, a resized window or another canvas fits anew. At most `limit` windows are kept, the
// ones used longest ago go first: the thumbnail cache holds no more pictures than its own limit, so
// more entries could never be asked for again. A fit made from a picture the cache stores carries that
// stored picture's version, so that a later opening finds it without reading the picture again.
// Owned by the switcher; main thread.

#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace velmor {

class FittedThumbnailMemo {
public:
    // What a fit depends on besides its cached picture's pixels.
    struct Key {
        qint64 picture = 0; // QImage::cacheKey of the cached picture
        double windowWidth = 0;
        double windowHeight = 0;
        double thumbHeight = 0;
        double scale = 0;
        QString fitMode;
        QString stored; // the cache's version of the stored picture it was read from; empty: not known
        bool operator==(const Key&) const = default;
    };

    static Key key(const QImage& cached, QSizeF windowSize, double thumbHeight, double scale, const QString& fitMode,
                   const QString& stored = {});

    // The window's fitted picture when it was fitted from exactly this.
    std::optional<QImage> find(uint32_t wid, const Key& key);
    // The window's fitted picture when it was fitted, on this canvas, from the stored picture of this
    // version (not empty), for a window of this size (none: the size the picture gives, the same
    // for the same stored picture).
    std::optional<QImage> findStored(uint32_t wid, const QString& stored, std::optional<QSizeF> windowSize,
                                     double thumbHeight, double scale, const QString& fitMode);
    // Replaces what the window had; a limit below 1 keeps nothing.
    void remember(uint32_t wid, const Key& key, const QImage& fitted, int limit);
    size_t size() const { return entries.size(); }
    bool holds(uint32_t wid) const { return entries.count(wid) > 0; }

private:
    struct Entry {
        Key key;
        QImage fitted;
        uint64_t lastUse = 0;
    };
    std::map<uint32_t, Entry> entries;
    uint64_t uses = 0;
};

} // namespace velmor
