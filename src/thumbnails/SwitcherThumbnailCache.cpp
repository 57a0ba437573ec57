/*
 * Keeps one thumbnail entry per window id, as an image in memory or as the name of a PNG, and
 * checks it against the window and the settings before a lookup may use it. store builds the
 * entry, evicts the oldest beyond the limits and queues outdated files for deletion. probe decides
 * under the table lock what a lookup can answer; a file it asks for is read after the lock is
 * released. The journal, shared with the blocks on the disk queue, knows which writes are pending
 * or failed. Trace sinks, too, are called without the table lock.
 */
#include "thumbnails/SwitcherThumbnailCache.h"

#include "services/AppLog.h"
#include "services/AppServices.h"
#include "services/SwitcherSettings.h"
#include "platform/Diagnostics.h"
#include "platform/capture/ScreenCapture.h"
#include "platform/graphics/Graphics.h"
#include "platform/windowserver/Constants.h"
#include "thumbnails/SwitcherThumbnailCacheState.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// Alpha 16 of 255 still counts as transparent; a pixel is visible from 17 up.
constexpr uint8_t kBlankAlphaThreshold = 16;
// On a little-endian machine the alpha of a 32-bit ARGB value is its last byte in memory.
constexpr int kAlphaOffset = 3;

Value wids(const std::vector<uint32_t>& list)
{
    platform::ValueArray out;
    for (uint32_t wid : list) out.push_back(Value(static_cast<long long>(wid)));
    return Value(out);
}

// The entries of a map sorted oldest first; equal dates keep the map's order.
template <class Map>
std::vector<uint32_t> oldestFirst(const Map& map, const std::function<bool(const typename Map::mapped_type&)>& take)
{
    // Ids are handed back rather than iterators, so callers can erase from the map while they walk
    // the result.
    std::vector<std::pair<double, uint32_t>> dated;
    for (const auto& [wid, e] : map)
        if (take(e)) dated.emplace_back(e.capturedAt, wid);
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint32_t> out;
    out.reserve(dated.size());
    for (const auto& d : dated) out.push_back(d.second);
    return out;
}

// The pixels' digest, row by row (a row's padding is not the picture's), never 0: the entries'
// "none known".
size_t pixelDigest(const QImage& image)
{
    // The bytes that carry pixels: 100 pixels of 32 bits are 400 bytes, however long the scan line
    // is.
    const qsizetype rowBytes = qsizetype(image.width()) * image.depth() / 8;
    // Format and width seed the digest, so the same bytes in another layout start from another
    // value. The height is not part of it; unchangedFile compares the size as well.
    size_t digest = qHash(int(image.format()), size_t(image.width()));
    for (int y = 0; y < image.height(); ++y) digest = qHashBits(image.constScanLine(y), size_t(rowBytes), digest);
    return digest == 0 ? 1 : digest;
}

// "kCGWindowBounds" of the card's window-server info, when it is a dictionary.
const ValueDict* boundsDict(const AXWindowInfo& card)
{
    if (!card.cgWindowInfo) return nullptr;
    const auto it = card.cgWindowInfo->find(windowserver::kCGWindowBounds);
    return it == card.cgWindowInfo->end() ? nullptr : it->second.asDict();
}

// Whether the stored bounds equal windowBounds(card), read in place: a panel's lookups build no map
// per card.
bool sameBounds(const std::map<QString, double>& stored, const AXWindowInfo& card)
{
    const ValueDict* dict = boundsDict(card);
    // windowBounds gives an empty map for a card without bounds, so only an entry stored with none
    // matches here.
    if (!dict) return stored.empty();
    // The two maps are walked in step, which needs both to iterate in the same key order. With
    // equal sizes `kept` cannot pass the end; after the first difference it is no longer read. The
    // loop still runs on, because a later value that is not a number changes the answer to whether
    // the stored bounds are empty.
    bool same = dict->size() == stored.size();
    auto kept = stored.begin();
    for (const auto& [key, value] : *dict) {
        const std::optional<double> number = value.asDouble();
        // One value that is not a number makes the card's bounds unknown.
        if (!number) return stored.empty();
        if (same) same = kept->first == key && kept->second == *number;
        if (same) ++kept;
    }
    return same;
}

} // namespace

// --- State ---

SwitcherThumbnailCache::State::State() : diskQueue(dispatch::queue(QStringLiteral("com.velmor.switcher.thumbnailDisk")))
{
    // The map starts empty every run, so the files of earlier runs are never read again while they
    // keep pictures of other apps' windows: they go first, before anything of this run is written.
    diskQueue.async([journal = journal] {
        // The block captures the journal and not `this`, so it does not depend on the State still
        // being there. Without a caches directory the folder is empty and the count is 0.
        const int removed = pruneOrphanedFiles(diskFolder());
        journal->trace(QStringLiteral("prune"), [&] { return ValueDict{{QStringLiteral("files"), Value(removed)}}; });
    });
}

SwitcherThumbnailCache::State::~State()
{
    // The source's handler calls shrink, which asks for the state again, so it is stopped before
    // the state goes.
    if (memoryPressureSource) memoryPressureSource->cancel();
}

// `fields` is called only when there is a sink, so callers pay nothing for their values otherwise.
// The sink is copied under the mutex and called without it, and may therefore use the journal
// itself. The relaxed flag is a shortcut only: a trace that races with setTraceSink may be missed,
// and a sink just replaced may still receive a call already under way.
void SwitcherThumbnailCache::State::Journal::trace(const QString& op, const std::function<ValueDict()>& fields)
{
    if (!tracing.load(std::memory_order_relaxed)) return;
    TraceSink sink;
    {
        std::lock_guard guard(mutex);
        sink = traceSink;
    }
    if (sink) sink(op, fields());
}

// The name stays listed until deleteFile forgets it; while it is, validEntry refuses the entry
// that holds it.
void SwitcherThumbnailCache::State::Journal::markFailed(const QString& fileName)
{
    std::lock_guard guard(mutex);
    failedWrites.insert(fileName);
}

void SwitcherThumbnailCache::State::Journal::forget(const QString& fileName)
{
    std::lock_guard guard(mutex);
    failedWrites.erase(fileName);
}

bool SwitcherThumbnailCache::State::Journal::hasFailed(const QString& fileName)
{
    std::lock_guard guard(mutex);
    return failedWrites.count(fileName) > 0;
}

// Called before the write is queued, so from the moment an entry names the file, its picture is
// pending, written or marked failed. QImage shares its pixels, so keeping the picture here copies
// none.
void SwitcherThumbnailCache::State::Journal::beginWrite(const QString& fileName, const QImage& image)
{
    std::lock_guard guard(mutex);
    pendingWrites.insert_or_assign(fileName, image);
}

void SwitcherThumbnailCache::State::Journal::endWrite(const QString& fileName)
{
    std::lock_guard guard(mutex);
    pendingWrites.erase(fileName);
}

std::optional<QImage> SwitcherThumbnailCache::State::Journal::pendingImage(const QString& fileName)
{
    std::lock_guard guard(mutex);
    const auto it = pendingWrites.find(fileName);
    // The write has ended, well or not, or never began: the caller has to turn to the file.
    if (it == pendingWrites.end()) return std::nullopt;
    return it->second;
}

SwitcherThumbnailCache::State& SwitcherThumbnailCache::state() { return AppServices::current().shared<State>(); }

SwitcherThumbnailCache::Lock& SwitcherThumbnailCache::lock() { return state().lock; }

void SwitcherThumbnailCache::setTraceSink(TraceSink sink)
{
    State::Journal& j = *state().journal;
    std::lock_guard guard(j.mutex);
    // Set before the next line moves `sink` away. Flag and sink change under the mutex that trace
    // takes to copy the sink; an empty sink turns tracing off.
    j.tracing = static_cast<bool>(sink);
    j.traceSink = std::move(sink);
}

void SwitcherThumbnailCache::trace(const QString& op, const std::function<ValueDict()>& fields)
{
    state().journal->trace(op, fields);
}

QString SwitcherThumbnailCache::rawValue(LookupResult result)
{
    switch (result) {
    case LookupResult::frozen: return QStringLiteral("frozen");
    case LookupResult::memory: return QStringLiteral("memory");
    case LookupResult::disk: return QStringLiteral("disk");
    case LookupResult::invalid: return QStringLiteral("invalid");
    case LookupResult::missing: return QStringLiteral("missing");
    case LookupResult::unreadable: return QStringLiteral("unreadable");
    }
    return {};
}

// --- Blank test and bounds ---

bool SwitcherThumbnailCache::isBlankImage(const QImage& image)
{
    if (image.isNull()) return true;
    // Below 32 bits per pixel the picture counts as not blank without a look at its pixels.
    if (image.depth() < 32) return false;
    // Alpha is read at byte 3 of a premultiplied BGRA pixel; other layouts are brought to it first.
    const QImage bgra = image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (bgra.width() < 1 || bgra.height() < 1) return true;
    const qsizetype bytesPerRow = bgra.bytesPerLine();
    const int width = bgra.width();
    const uchar* bits = bgra.constBits();
    // Ends at the first visible pixel, so only a picture that is transparent nearly throughout is
    // read to its end.
    for (int y = 0; y < bgra.height(); ++y) {
        const uchar* row = bits + y * bytesPerRow;
        for (int x = 0; x < width; ++x)
            if (row[x * 4 + kAlphaOffset] > kBlankAlphaThreshold) return false;
    }
    return true;
}

// A single value that is not a number empties the whole result instead of giving partial bounds.
// sameBounds applies the same rule without building the map, so the two must change together.
std::map<QString, double> SwitcherThumbnailCache::windowBounds(const AXWindowInfo& card)
{
    const ValueDict* dict = boundsDict(card);
    if (!dict) return {};
    std::map<QString, double> bounds;
    for (const auto& [k, v] : *dict) {
        const std::optional<double> d = v.asDouble();
        if (!d) return {};
        bounds.emplace(k, *d);
    }
    return bounds;
}

// --- Storing ---

void SwitcherThumbnailCache::store(const QImage& image, const AXWindowInfo& card)
{
    installMemoryPressureSourceIfNeeded();
    State& s = state();
    const uint32_t wid = card.windowID;
    const int limit = SwitcherSettings::thumbnailCacheLimit();
    // A limit below 1 turns the cache off: entries of every window go, along with their files.
    // removeAllEntries takes over the temporary lock and releases it itself, so the trace runs
    // unlocked.
    if (limit < 1) {
        removeAllEntries(HeldLock(s.lock));
        trace(QStringLiteral("store"), [&] {
            return ValueDict{{QStringLiteral("wid"), Value(static_cast<long long>(wid))},
                             {QStringLiteral("refused"), Value(QStringLiteral("limit"))}};
        });
        return;
    }
    if (image.isNull()) return;
    // Refused before the table is touched, so an earlier picture of the window stays.
    if (isBlankImage(image)) {
        trace(QStringLiteral("store"), [&] {
            return ValueDict{{QStringLiteral("wid"), Value(static_cast<long long>(wid))},
                             {QStringLiteral("refused"), Value(QStringLiteral("blank"))}};
        });
        return;
    }

    const bool toDisk = SwitcherSettings::thumbnailCacheToDisk();
    std::optional<QString> fileName;
    // Reads every pixel, so it is done only when a file might be reused; memory entries keep 0.
    const size_t digest = toDisk ? pixelDigest(image) : 0;
    if (toDisk) {
        // Each store gets a new name, so the name also tells one version of a window's picture
        // from the next; dropUnreadable and storedPictureVersion rely on that.
        fileName = makeFileName(wid);
        // Queued before the lock is taken, and before the delete of the file it replaces; without
        // the content generation, which means nothing to another run. The same window's picture
        // stored again as it was (the window did not change between two sessions) takes over the
        // file written before instead of being encoded anew.
        QImage written = image;
        // Changes the copy only: the caller's image keeps its mark, which is read into the entry
        // below.
        markContentGeneration(written, std::nullopt);
        // unchangedFile reads the window's present entry, so it has to be asked before that entry
        // is replaced. If the old file is renamed to the new name, the delete queued later for the
        // old name finds nothing to remove.
        writePNG(written, *fileName, unchangedFile(wid, image, digest));
    }

    Entry entry;
    // A disk entry holds no pixels; lookups read them from the PNG.
    if (!toDisk) entry.image = image;
    entry.fileName = fileName;
    entry.pid = card.owner.pid;
    entry.title = card.title;
    entry.bounds = windowBounds(card);
    // The quality marked on the picture, which may differ from the present setting; validEntry
    // compares the two.
    entry.quality = capturedQuality(image);
    entry.imageFit = SwitcherSettings::imageFit();
    entry.capturedAt = dispatch::now();
    entry.onDisk = toDisk;
    entry.pixelSize = image.size();
    entry.pixelRatio = image.devicePixelRatio();
    entry.contentGeneration = contentGeneration(image);
    entry.pixelDigest = digest;

    // Files are only named under the lock; they are queued for deletion after it is released.
    QStringList doomed;
    std::vector<uint32_t> evicted;
    {
        std::lock_guard guard(s.lock);
        // A change of the disk setting drops every entry of the other kind here.
        for (auto it = s.entries.begin(); it != s.entries.end();) {
            if (it->second.onDisk == toDisk) {
                ++it;
                continue;
            }
            if (it->second.onDisk && it->second.fileName) doomed << *it->second.fileName;
            it = s.entries.erase(it);
        }
        // The window's own earlier file, when the loop above left its entry in place.
        if (auto old = s.entries.find(wid); old != s.entries.end() && old->second.onDisk && old->second.fileName)
            doomed << *old->second.fileName;
        s.entries.insert_or_assign(wid, std::move(entry));

        qsizetype bytes = 0;
        // Disk entries count as 0 bytes, so only the number of entries limits them.
        for (const auto& [held, e] : s.entries) bytes += e.image ? e.image->sizeInBytes() : 0;
        if (s.entries.size() > size_t(limit) || bytes > kMaxMemoryBytes) {
            // With a limit of 20 and 21 small entries, one goes. The picture just stored is not
            // exempt: if it alone exceeds kMaxMemoryBytes, it is evicted as well.
            for (uint32_t oldest : oldestFirst(s.entries, [](const Entry&) { return true; })) {
                if (s.entries.size() <= size_t(limit) && bytes <= kMaxMemoryBytes) break;
                auto it = s.entries.find(oldest);
                // Subtracted before the erase, which destroys the image. The id is sure to be
                // found, as the list was made from this map under the same lock.
                bytes -= it->second.image ? it->second.image->sizeInBytes() : 0;
                if (it->second.onDisk && it->second.fileName) doomed << *it->second.fileName;
                evicted.push_back(oldest);
                s.entries.erase(it);
            }
        }
    }
    for (const QString& name : doomed) deleteFile(name);
    trace(QStringLiteral("store"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(static_cast<long long>(wid))},
                         {QStringLiteral("onDisk"), Value(toDisk)},
                         {QStringLiteral("fileName"), fileName ? Value(*fileName) : Value()},
                         {QStringLiteral("evicted"), wids(evicted)}};
    });
}

// Names the window's stored file when its picture matches by digest, size and pixel ratio; a
// memory entry never matches. The file may still be waiting to be written or may have failed. That
// does no harm, because writePNG encodes the picture whenever the rename does not succeed.
std::optional<QString> SwitcherThumbnailCache::unchangedFile(uint32_t wid, const QImage& image, size_t digest)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    const auto it = s.entries.find(wid);
    if (it == s.entries.end()) return std::nullopt;
    const Entry& e = it->second;
    if (!e.onDisk || e.pixelDigest != digest || e.pixelSize != image.size() || e.pixelRatio != image.devicePixelRatio())
        return std::nullopt;
    return e.fileName;
}

// Takes over the caller's lock and releases it before returning. Frozen pictures are kept in a map
// of their own and stay.
void SwitcherThumbnailCache::removeAllEntries(HeldLock held)
{
    State& s = state();
    VELMOR_CHECK(held.owns_lock() && held.mutex() == &s.lock, return);
    // Swapping with an empty local map keeps the locked part short: the files are queued for
    // deletion and the images freed after the unlock.
    std::map<uint32_t, Entry> old;
    old.swap(s.entries);
    held.unlock();
    for (const auto& [wid, e] : old)
        if (e.onDisk && e.fileName) deleteFile(*e.fileName);
}

// Leaves the app's frozen pictures alone; removeFrozenEntries handles those.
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
            if (it->second.onDisk && it->second.fileName) files << *it->second.fileName;
            it = s.entries.erase(it);
        }
    }
    for (const QString& name : files) deleteFile(name);
}

void SwitcherThumbnailCache::removeEntry(uint32_t wid)
{
    State& s = state();
    std::optional<QString> file;
    {
        std::lock_guard guard(s.lock);
        auto it = s.entries.find(wid);
        if (it == s.entries.end()) return;
        if (it->second.onDisk) file = it->second.fileName;
        s.entries.erase(it);
    }
    if (file) deleteFile(*file);
}

// --- Validity and lookups ---

const SwitcherThumbnailCache::Entry* SwitcherThumbnailCache::validEntry(const AXWindowInfo& card, const HeldLock& held)
{
    // The pointer returned leads into the table, so it may be used only while `held` keeps the
    // lock.
    State& s = state();
    VELMOR_CHECK(held.owns_lock() && held.mutex() == &s.lock, return nullptr);
    if (SwitcherSettings::thumbnailCacheLimit() < 1) return nullptr;
    const auto it = s.entries.find(card.windowID);
    if (it == s.entries.end()) return nullptr;
    const Entry& e = it->second;
    // Makes an entry of the other kind useless as soon as the setting changes, even before the
    // next store drops it.
    if (e.onDisk != SwitcherSettings::thumbnailCacheToDisk()) return nullptr;
    if (e.title != card.title) return nullptr;
    if (!sameBounds(e.bounds, card)) return nullptr;
    // An entry of quality "medium" is refused once the setting reads "high", and accepted again if
    // the setting goes back.
    if (e.quality != SwitcherSettings::screenshotQuality() || e.imageFit != SwitcherSettings::imageFit())
        return nullptr;
    // A PNG that could not be written is not cached, whatever the entry says.
    if (e.fileName && s.journal->hasFailed(*e.fileName)) return nullptr;
    return &e;
}

// The check for minimized and hidden windows, whose bounds may no longer be those stored. It
// leaves the bounds out and compares the owner's pid instead. The count limit is not tested here,
// since probe deals with it before calling. The pointer returned is the entry passed in, so it too
// holds only under the lock.
const SwitcherThumbnailCache::Entry*
SwitcherThumbnailCache::validEntryIgnoringBounds(const Entry& entry, const AXWindowInfo& card, const HeldLock& held)
{
    State& s = state();
    VELMOR_CHECK(held.owns_lock() && held.mutex() == &s.lock, return nullptr);
    if (entry.pid != card.owner.pid || entry.title != card.title) return nullptr;
    if (entry.quality != SwitcherSettings::screenshotQuality() || entry.imageFit != SwitcherSettings::imageFit())
        return nullptr;
    if (entry.onDisk != SwitcherSettings::thumbnailCacheToDisk()) return nullptr;
    if (entry.fileName && s.journal->hasFailed(*entry.fileName)) return nullptr;
    return &entry;
}

// Stricter than hasShowableThumbnail: the window's content must not have changed since the capture
// either. With generation 7 stored and 8 reported now, the picture can be shown but is not valid
// here. Two unknown generations compare equal, so without any generation the other checks decide.
bool SwitcherThumbnailCache::hasValidThumbnail(const AXWindowInfo& card)
{
    // Read before the lock: the capture backend has locks of its own.
    const std::optional<uint64_t> now = capture::windowContentGeneration(card.windowID);
    HeldLock held(lock());
    const Entry* entry = validEntry(card, held);
    return entry && entry->contentGeneration == now;
}

// Reads no file, so a lookup that follows can still end as unreadable.
bool SwitcherThumbnailCache::hasShowableThumbnail(const AXWindowInfo& card)
{
    HeldLock held(lock());
    return validEntry(card, held) != nullptr;
}

// Answers for an entry whether or not it is still valid.
std::optional<int32_t> SwitcherThumbnailCache::storedOwner(uint32_t wid)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    const auto it = s.entries.find(wid);
    return it != s.entries.end() ? std::optional(it->second.pid) : std::nullopt;
}

std::optional<QString> SwitcherThumbnailCache::storedPictureVersion(const AXWindowInfo& card)
{
    // A minimized or hidden window's lookup answers its frozen picture first.
    if (card.isMinimized || card.isAppHidden) return std::nullopt;
    HeldLock held(lock());
    const Entry* e = validEntry(card, held);
    if (!e) return std::nullopt;
    // A file name is new with each store and so serves as the version. A memory picture uses
    // QImage's cacheKey, which changes when the image is modified.
    if (e->fileName) return *e->fileName;
    if (e->image) return QStringLiteral("memory %1").arg(e->image->cacheKey());
    return std::nullopt;
}

// The part of a lookup that runs under the lock. A minimized or hidden window is answered with its
// frozen picture if the pid matches; otherwise the table entry is checked. An entry without an
// image in memory comes back with needsFile set and the result preset to unreadable, which the
// caller turns into disk once it has read the file.
SwitcherThumbnailCache::Probe SwitcherThumbnailCache::probe(const AXWindowInfo& card)
{
    State& s = state();
    const uint32_t wid = card.windowID;
    const bool frozenFirst = card.isMinimized || card.isAppHidden;
    HeldLock held(s.lock);
    if (frozenFirst) {
        // Also while the count limit is 0: frozen pictures are not the cache's to turn off.
        auto frozen = s.frozenEntries.find(wid);
        if (frozen != s.frozenEntries.end() && frozen->second.pid == card.owner.pid)
            return {{frozen->second.image, LookupResult::frozen}};
    }
    if (SwitcherSettings::thumbnailCacheLimit() <= 0) {
        // The lock moves into the call and is released there, so the table must not be touched
        // after this line.
        removeAllEntries(std::move(held));
        return {{std::nullopt, LookupResult::missing}};
    }
    const auto it = s.entries.find(wid);
    const Entry* candidate = nullptr;
    if (frozenFirst && it != s.entries.end()) candidate = validEntryIgnoringBounds(it->second, card, held);
    if (!candidate) candidate = validEntry(card, held);
    if (!candidate) {
        if (it == s.entries.end()) return {{std::nullopt, LookupResult::missing}};
        // An entry whose PNG could not be written goes at its first lookup, so its window is
        // captured again.
        if (it->second.fileName && s.journal->hasFailed(*it->second.fileName)) s.entries.erase(it);
        // An entry refused for another reason stays in the table: it becomes valid again if, say,
        // a changed setting is set back.
        return {{std::nullopt, LookupResult::invalid}};
    }
    if (candidate->image) return {{candidate->image, LookupResult::memory}};
    return {{std::nullopt, LookupResult::unreadable},
            true,
            candidate->fileName ? std::optional<StoredFile>(storedFile(*candidate)) : std::nullopt};
}

void SwitcherThumbnailCache::dropUnreadable(uint32_t wid, const std::optional<StoredFile>& file)
{
    State& s = state();
    const std::optional<QString> fileName = file ? std::optional<QString>(file->fileName) : std::nullopt;
    {
        std::lock_guard guard(s.lock);
        auto it = s.entries.find(wid);
        // A newer store meanwhile replaced the entry: it stays.
        const std::optional<QString> current = it == s.entries.end() ? std::nullopt : it->second.fileName;
        // Compared by name: if the lookup saw file A and a store has since put in file B, nothing
        // is erased. Two entries without a file name count as the same.
        if (it != s.entries.end() && current == fileName) s.entries.erase(it);
    }
    appLog(QStringLiteral("[SwitcherThumbnailCache] 硬盘缩略图读取失败，标记重抓 wid=%1").arg(wid));
}

SwitcherThumbnailCache::Lookup SwitcherThumbnailCache::lookup(const AXWindowInfo& card)
{
    Probe p = probe(card);
    if (p.needsFile) {
        if (p.file) {
            // The lock was released when probe returned, which loadImage requires, and a queued
            // write of this file runs before the read.
            if (std::optional<QImage> image = loadImage(*p.file)) {
                // The PNG was written without the generation, so it is put back from the entry.
                markContentGeneration(*image, p.file->contentGeneration);
                p.answer = {std::move(image), LookupResult::disk};
            }
        }
        // The answer still says unreadable; with the entry gone, the next lookup says missing
        // unless a store comes first.
        if (p.answer.result != LookupResult::disk) dropUnreadable(card.windowID, p.file);
    }
    trace(QStringLiteral("lookup"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(static_cast<long long>(card.windowID))},
                         {QStringLiteral("result"), Value(rawValue(p.answer.result))}};
    });
    return p.answer;
}

std::optional<QImage> SwitcherThumbnailCache::loadDiskThumbnails(const AXWindowInfo& card)
{
    return lookup(card).image;
}

// Works in three passes: probe every card, fetch the files side by side, then drop the unreadable
// entries and trace. The result has one place per card, in the order of the cards, and it is empty
// where there is no picture.
std::vector<std::optional<QImage>> SwitcherThumbnailCache::loadDiskThumbnails(std::span<const AXWindowInfo> cards)
{
    State& s = state();
    std::vector<Probe> probes;
    probes.reserve(cards.size());
    bool anyFile = false;
    for (const AXWindowInfo& card : cards) {
        probes.push_back(probe(card));
        anyFile = anyFile || (probes.back().needsFile && probes.back().file);
    }
    // Cards answered from memory alone need no waiting, so the check on thread and lock applies
    // only when a file is wanted.
    if (anyFile) {
        VELMOR_CHECK(!s.diskQueue.isCurrent() && !s.lock.isHeldByCurrentThread(), return {});
        // A file still queued or being written is served from the picture being written, which is
        // what the file will hold; every other file has been written, so the files are read and
        // decoded side by side without waiting for the disk queue.
        dispatch::Group group;
        // Sized once, before any block starts: each block writes its own element, so no lock is
        // needed and no element moves. The blocks refer to these locals, which group.wait keeps
        // alive until the last one has left.
        std::vector<std::optional<QImage>> decoded(cards.size());
        for (size_t i = 0; i < probes.size(); ++i) {
            if (!probes[i].needsFile || !probes[i].file) continue;
            if (std::optional<QImage> pending = s.journal->pendingImage(probes[i].file->fileName)) {
                const double ratio = probes[i].file->pixelRatio;
                // The same rule for the ratio as in decodeStoredFile, so both ways give a picture
                // of the same size in points.
                if (ratio > 0 && std::isfinite(ratio)) pending->setDevicePixelRatio(ratio);
                decoded[i] = std::move(pending);
                continue;
            }
            group.enter();
            dispatch::global(dispatch::QoS::userInitiated).async([&decoded, &group, i, file = *probes[i].file] {
                decoded[i] = decodeStoredFile(file);
                group.leave();
            });
        }
        group.wait();
        for (size_t i = 0; i < probes.size(); ++i) {
            if (!decoded[i]) continue;
            // Neither the PNG nor a pending picture carries the generation, so it comes from the
            // entry's data.
            markContentGeneration(*decoded[i], probes[i].file->contentGeneration);
            probes[i].answer = {std::move(decoded[i]), LookupResult::disk};
        }
    }
    std::vector<std::optional<QImage>> out;
    out.reserve(cards.size());
    for (size_t i = 0; i < cards.size(); ++i) {
        Probe& p = probes[i];
        if (p.needsFile && p.answer.result != LookupResult::disk) dropUnreadable(cards[i].windowID, p.file);
        trace(QStringLiteral("lookup"), [&] {
            return ValueDict{{QStringLiteral("wid"), Value(static_cast<long long>(cards[i].windowID))},
                             {QStringLiteral("result"), Value(rawValue(p.answer.result))}};
        });
        out.push_back(std::move(p.answer.image));
    }
    return out;
}

namespace {
// The quality is kept as a text of the image itself, so it travels with copies of the picture
// until store reads it.
const QString kCapturedQualityKey = QStringLiteral("velmor.capturedQuality");
// Generations count from zero in every run: the mark stays on the picture in memory and with its
// entry, and a stored PNG is written without it.
const QString kContentGenerationKey = QStringLiteral("velmor.contentGeneration");
} // namespace

// Setting a text makes a QImage that shares its pixels copy them first, so a picture without a
// mark to clear is left untouched.
void SwitcherThumbnailCache::markContentGeneration(QImage& image, std::optional<uint64_t> generation)
{
    // Only where there is one: most pictures carry no mark.
    if (generation) image.setText(kContentGenerationKey, QString::number(*generation));
    else if (!image.text(kContentGenerationKey).isEmpty()) image.setText(kContentGenerationKey, QString());
}

std::optional<uint64_t> SwitcherThumbnailCache::contentGeneration(const QImage& image)
{
    // A missing or emptied text does not parse and gives no generation, while "0" is a real one.
    bool ok = false;
    const uint64_t generation = image.text(kContentGenerationKey).toULongLong(&ok);
    return ok ? std::optional(generation) : std::nullopt;
}

// `setting` is resolved to the value the setting has now. A later change of the setting therefore
// leaves the mark as it is and makes the stored picture invalid.
void SwitcherThumbnailCache::markCapturedQuality(QImage& image, CaptureQuality quality)
{
    switch (quality) {
    case CaptureQuality::setting: image.setText(kCapturedQualityKey, SwitcherSettings::screenshotQuality()); return;
    case CaptureQuality::low: image.setText(kCapturedQualityKey, QStringLiteral("low")); return;
    case CaptureQuality::medium: image.setText(kCapturedQualityKey, QStringLiteral("medium")); return;
    case CaptureQuality::high: image.setText(kCapturedQualityKey, QStringLiteral("high")); return;
    }
}

// A picture without a mark counts as taken at the present setting; store then fixes that value in
// the entry.
QString SwitcherThumbnailCache::capturedQuality(const QImage& image)
{
    const QString marked = image.text(kCapturedQualityKey);
    return marked.isEmpty() ? SwitcherSettings::screenshotQuality() : marked;
}

// Looks the cards up one after another off the main thread, since each may wait for the disk
// queue, and calls completion on main with one result per card in their order. The cards are
// copied because the caller's list may be gone by then.
void SwitcherThumbnailCache::images(const std::vector<AXWindowInfo>& cards,
                                    std::function<void(std::vector<std::optional<QImage>>)> completion)
{
    dispatch::global(dispatch::QoS::userInitiated).async([cards, completion = std::move(completion)] {
        std::vector<std::optional<QImage>> out;
        out.reserve(cards.size());
        for (const AXWindowInfo& card : cards) out.push_back(loadDiskThumbnails(card));
        dispatch::main().async([completion, out = std::move(out)]() mutable { completion(std::move(out)); });
    });
}

// --- Memory pressure ---

void SwitcherThumbnailCache::installMemoryPressureSourceIfNeeded()
{
    State& s = state();
    // Storing and freezing may come from several threads; the first creates the source and the
    // others wait until it is there.
    std::call_once(s.memoryPressureOnce, [&s] {
        using Source = dispatch::MemoryPressureSource;
        s.memoryPressureSource = Source::create(Source::warning | Source::critical, dispatch::global(),
                                                [](Source::EventSet events) {
                                                    // Critical pressure keeps nothing, even if the
                                                    // warning bit is set too; a warning alone keeps
                                                    // half.
                                                    shrink(events & Source::critical ? 0.0 : 0.5);
                                                });
        s.memoryPressureInstalled = true;
    });
}

bool SwitcherThumbnailCache::memoryPressureSourceInstalled() { return state().memoryPressureInstalled.load(); }

void SwitcherThumbnailCache::shrink(double keepFraction)
{
    State& s = state();
    // How many of n to free. The number kept is rounded down: at 0.5, five pictures keep two and
    // free three, and a single picture is freed.
    auto count = [keepFraction](size_t n) {
        const size_t keep = keepFraction <= 0 ? 0 : size_t(keepFraction * double(n));
        return n > keep ? n - keep : 0;
    };
    size_t normal = 0;
    size_t frozen = 0;
    {
        std::lock_guard guard(s.lock);
        // Disk entries hold no pixels, so they are left out and keep their files.
        const std::vector<uint32_t> images =
            oldestFirst(s.entries, [](const Entry& e) { return !e.onDisk && e.image.has_value(); });
        const std::vector<uint32_t> frozenOrder = oldestFirst(s.frozenEntries, [](const FrozenEntry&) { return true; });
        // Each group shrinks by its own count, so many frozen pictures do not cost the normal ones
        // their share.
        normal = count(images.size());
        frozen = count(frozenOrder.size());
        for (size_t i = 0; i < normal; ++i) s.entries.erase(images[i]);
        for (size_t i = 0; i < frozen; ++i) s.frozenEntries.erase(frozenOrder[i]);
    }
    appLog(QStringLiteral("[SwitcherThumbnailCache] 内存压力收缩内存条目 普通释放=%1 冻结释放=%2").arg(normal).arg(frozen));
    trace(QStringLiteral("shrink"), [&] {
        return ValueDict{{QStringLiteral("normal"), Value(static_cast<long long>(normal))},
                         {QStringLiteral("frozen"), Value(static_cast<long long>(frozen))}};
    });
}

// --- Inspection and table access ---

std::map<uint32_t, SwitcherThumbnailCache::Entry> SwitcherThumbnailCache::allEntries()
{
    State& s = state();
    std::lock_guard guard(s.lock);
    // A copy: the caller can walk it without the lock, and changes to it do not reach the table.
    return s.entries;
}

std::map<uint32_t, SwitcherThumbnailCache::FrozenEntry> SwitcherThumbnailCache::allFrozenEntries()
{
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.frozenEntries;
}

std::optional<SwitcherThumbnailCache::Entry> SwitcherThumbnailCache::entry(uint32_t wid)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    auto it = s.entries.find(wid);
    return it == s.entries.end() ? std::nullopt : std::optional<Entry>(it->second);
}

std::optional<SwitcherThumbnailCache::FrozenEntry> SwitcherThumbnailCache::frozenEntry(uint32_t wid)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    auto it = s.frozenEntries.find(wid);
    return it == s.frozenEntries.end() ? std::nullopt : std::optional<FrozenEntry>(it->second);
}

// Puts the entry in as given. The blank test, the limits and the file handling of the other store
// do not apply, so the file of a replaced entry is left to the caller.
void SwitcherThumbnailCache::store(uint32_t wid, Entry entry)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.entries.insert_or_assign(wid, std::move(entry));
}

// Replaces a frozen entry whole, reasons included, where freezeWindow would merge them. The limits
// are applied when freezeWindow next accepts a picture.
void SwitcherThumbnailCache::freeze(uint32_t wid, FrozenEntry entry)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.frozenEntries.insert_or_assign(wid, std::move(entry));
}

} // namespace velmor
