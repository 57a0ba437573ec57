/*
 * Keeps icon images in a list ordered by use, with a hash index from path to list node. List,
 * index and running cost change together under one mutex. Storing an image ends by trimming the
 * least recently used end.
 */
#include "ui-kit/AppIconCache.h"

#include "services/AppServices.h"

namespace velmor {

AppIconCache& AppIconCache::shared() { return AppServices::current().shared<AppIconCache>(); }

int64_t iconCost(const QImage& image)
{
    if (image.isNull()) return 0;
    return int64_t(image.width()) * image.height() * 4;
}

std::optional<QImage> AppIconCache::object(const QString& path)
{
    std::lock_guard lock(mutex);
    const auto found = index.find(path);
    if (found == index.end()) return std::nullopt;
    // Splicing relinks the node without copying it, so the iterator held in the index stays valid.
    order.splice(order.end(), order, found->second);
    return found->second->image;
}

void AppIconCache::setObject(const QString& path, const QImage& image, int64_t entryCost)
{
    std::lock_guard lock(mutex);
    if (const auto found = index.find(path); found != index.end()) {
        cost -= found->second->cost;
        order.erase(found->second);
        index.erase(found);
    }
    order.push_back({path, image, entryCost});
    index.emplace(path, std::prev(order.end()));
    cost += entryCost;
    evictToLimits();
}

// Runs with the mutex already held by setObject(); std::mutex is not recursive, so locking again
// here would deadlock.
void AppIconCache::evictToLimits()
{
    // Limits are inclusive: 200 entries of 104 × 104 × 4 = 43,264 bytes total exactly 8,652,800
    // and stay. A single entry above the cost limit is itself evicted.
    while (!order.empty() && (int(order.size()) > kCountLimit || cost > kTotalCostLimit)) {
        cost -= order.front().cost;
        index.erase(order.front().path);
        order.pop_front();
    }
}

std::vector<AppIconCache::Entry> AppIconCache::entries() const
{
    std::lock_guard lock(mutex);
    std::vector<Entry> out;
    out.reserve(order.size());
    for (const Slot& s : order) out.push_back({s.path, s.image.size(), s.cost});
    return out;
}

int AppIconCache::count() const
{
    std::lock_guard lock(mutex);
    return int(order.size());
}

int64_t AppIconCache::totalCost() const
{
    std::lock_guard lock(mutex);
    return cost;
}

} // namespace velmor
