#include "thumbnails/FittedThumbnailMemo.h"

#include <algorithm>

namespace velmor {

FittedThumbnailMemo::Key FittedThumbnailMemo::key(const QImage& cached, QSizeF windowSize, double thumbHeight,
                                                  double scale, const QString& fitMode)
{
    return {cached.cacheKey(), windowSize.width(), windowSize.height(), thumbHeight, scale, fitMode};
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
    while (entries.size() > size_t(limit)) {
        const auto oldest = std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        entries.erase(oldest);
    }
}

} // namespace velmor
