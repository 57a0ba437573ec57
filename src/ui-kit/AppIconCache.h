#pragma once
// The one cache of rendered app icons for the whole process, keyed by the app's file path: lists of
// apps draw an icon they showed before in their first frame, without holding full-size pictures.
// It evicts by itself, least recently used first, once it holds more than 200 icons or more pixel
// bytes than 200 icons of 104 × 104 pixels; any entry may go at any time and a view that misses
// simply loads the icon again. Made on first use, kept until the process ends. Thread-safe: read on
// main, written from the loading queue.

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velmor {

class AppIconCache {
public:
    static constexpr int kCountLimit = 200;
    // Exactly 200 icons of 104 × 104 pixels at 4 bytes: 52 points at a backing scale of 2.
    static constexpr int64_t kTotalCostLimit = 8'652'800;

    static AppIconCache& shared();

    // The image under the path; none when it was never stored or has been evicted.
    std::optional<QImage> object(const QString& path);
    // Stores the image under the path with its cost, replacing an earlier one, then evicts the least
    // recently used entries until both limits hold.
    void setObject(const QString& path, const QImage& image, int64_t cost);

    // What it holds, least recently used first.
    struct Entry {
        QString path;
        QSize pixels;
        int64_t cost = 0;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries() const;
    int count() const;
    int64_t totalCost() const;

private:
    struct Slot {
        QString path;
        QImage image;
        int64_t cost = 0;
    };
    void evictToLimits();

    mutable std::mutex mutex;
    std::list<Slot> order; // least recently used first
    std::unordered_map<QString, std::list<Slot>::iterator> index;
    int64_t cost = 0;
};

// What an icon costs in the cache: its bitmap's width × height × 4 bytes (0 for no bitmap).
int64_t iconCost(const QImage& image);

} // namespace velmor
