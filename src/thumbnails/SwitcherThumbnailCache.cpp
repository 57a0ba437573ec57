#include "thumbnails/SwitcherThumbnailCache.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/system/System.h"
#include "services/AppServices.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <mutex>

namespace velmor {

struct SwitcherThumbnailCache::State {
    std::mutex lock;
    std::map<uint32_t, Entry> entries;
    std::map<uint32_t, FrozenEntry> frozen;
    dispatch::Queue diskQueue = dispatch::queue(QStringLiteral("com.velmor.switcher.thumbnailDisk"));
};

SwitcherThumbnailCache::State& SwitcherThumbnailCache::state() { return AppServices::current().shared<State>(); }

namespace {

template <class Map>
std::optional<typename Map::mapped_type> lookup(std::mutex& lock, const Map& map, uint32_t wid)
{
    std::lock_guard guard(lock);
    auto it = map.find(wid);
    return it == map.end() ? std::nullopt : std::optional<typename Map::mapped_type>(it->second);
}

} // namespace

QString SwitcherThumbnailCache::diskFolder()
{
    return QDir(system::cachesDirectory()).filePath(QStringLiteral("SwitcherThumbnails"));
}

void SwitcherThumbnailCache::unfreezeWindow(FrozenReasons reasons, uint32_t wid)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    auto it = s.frozen.find(wid);
    if (it == s.frozen.end()) return;
    it->second.reasons &= static_cast<FrozenReasons>(~reasons);
    if (it->second.reasons == 0) s.frozen.erase(it);
}

void SwitcherThumbnailCache::unfreezeApp(FrozenReasons reasons, int32_t pid)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    for (auto it = s.frozen.begin(); it != s.frozen.end();) {
        if (it->second.pid == pid) {
            it->second.reasons &= static_cast<FrozenReasons>(~reasons);
            if (it->second.reasons == 0) {
                it = s.frozen.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void SwitcherThumbnailCache::removeEntries(int32_t pid)
{
    State& s = state();
    QStringList files;
    {
        std::lock_guard guard(s.lock);
        for (auto it = s.entries.begin(); it != s.entries.end();) {
            if (it->second.pid != pid) {
                ++it;
                continue;
            }
            if (it->second.onDisk && !it->second.fileName.isEmpty()) files << it->second.fileName;
            it = s.entries.erase(it);
        }
    }
    if (files.isEmpty()) return;
    s.diskQueue.async([folder = diskFolder(), files] {
        const QDir dir(folder);
        for (const QString& name : files) QFile::remove(dir.filePath(name));
    });
}

void SwitcherThumbnailCache::removeFrozenEntry(uint32_t wid)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.frozen.erase(wid);
}

void SwitcherThumbnailCache::removeFrozenEntries(int32_t pid)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    std::erase_if(s.frozen, [pid](const auto& item) { return !isFrozenEntryOfOtherPID(item.second, pid); });
}

void SwitcherThumbnailCache::store(uint32_t wid, Entry entry)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.entries.insert_or_assign(wid, std::move(entry));
}

std::optional<SwitcherThumbnailCache::Entry> SwitcherThumbnailCache::entry(uint32_t wid)
{
    State& s = state();
    return lookup(s.lock, s.entries, wid);
}

void SwitcherThumbnailCache::freeze(uint32_t wid, FrozenEntry entry)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.frozen.insert_or_assign(wid, std::move(entry));
}

std::optional<SwitcherThumbnailCache::FrozenEntry> SwitcherThumbnailCache::frozenEntry(uint32_t wid)
{
    State& s = state();
    return lookup(s.lock, s.frozen, wid);
}

} // namespace velmor
