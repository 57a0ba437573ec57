/*
 * Keeps one fitted picture per window id and returns it only while the inputs it was made from
 * compare equal. findStored matches on the stored version and needs no picture, find needs a full
 * key, and remember files a new fit. Each hit and each insert takes the next number from one
 * counter, which decides what is evicted.
 */
#include "thumbnails/FittedThumbnailMemo.h"

#include <algorithm>

namespace velmor {

FittedThumbnailMemo::Key FittedThumbnailMemo::key(const QImage& cached, QSizeF windowSize, double thumbHeight,
                                                  double scale, const QString& fitMode, const QString& stored)
{
    return {cached.cacheKey(), windowSize.width(), windowSize.height(), thumbHeight, scale, fitMode, stored};
}

std::optional<QImage> FittedThumbnailMemo::findStored(uint32_t wid, const QString& stored, std::optional<QSizeF> windowSize,
                                                      double thumbHeight, double scale, const QString& fitMode)
{
    const auto it = entries.find(wid);
    // An empty version means unknown, so it must not match an entry that was itself remembered
    // without one.
    if (stored.isEmpty() || it == entries.end()) return std::nullopt;
    const Key& k = it->second.key;
    if (k.stored != stored || k.thumbHeight != thumbHeight || k.scale != scale || k.fitMode != fitMode) return std::nullopt;
    if (windowSize && (k.windowWidth != windowSize->width() || k.windowHeight != windowSize->height())) return std::nullopt;
    it->second.lastUse = ++uses;
    return it->second.fitted;
}

std::optional<QImage> FittedThumbnailMemo::find(uint32_t wid, const Key& key)
{
    const auto it = entries.find(wid);
    if (it == entries.end() || !(it->second.key == key)) return std::nullopt;
    it->second.lastUse = ++uses;
    return it->second.fitted;
}

void FittedThumbnailMemo::remember(uint32_t wid, const Key& key, const QImage& fitted, int limit)
{
    if (limit < 1) {
        entries.clear();
        return;
    }
    entries.insert_or_assign(wid, Entry{key, fitted, ++uses});
    // The entry just added has the highest count, so it stays: with limit 2 and counts 5, 3 and 9,
    // the 3 goes.
    while (entries.size() > size_t(limit)) {
        const auto oldest = std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        entries.erase(oldest);
    }
}

} // namespace velmor
