#pragma once
// The thumbnail cache shared by the switcher session, the capture code, the window actions and the
// window monitor: the last good picture of every window the switcher has shown, so that the next
// panel shows a card's picture at once, and the frozen last pictures of windows that are minimized
// or whose app is hidden. Static functions over one state per composition root; any thread.
//
// An entry is used only while its window still looks as it did when it was stored: same title, same
// window-server bounds, stored under the current quality and image-fit settings. With disk caching
// on (the default) entries hold no pixels: each names a PNG file in "SwitcherThumbnails" of the
// caches folder, and every lookup reads that file again.
//
// One lock guards both maps and is held only for table work. Every file operation runs on the serial
// disk queue "com.velmor.switcher.thumbnailDisk" (writes and deletes queued, reads as synchronous
// jobs, so a read sees every write queued before it); disk jobs never take the lock and the lock is
// never held while the disk queue is waited on, so the two can never wait on each other.

#include "platform/Value.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/OwnedMutex.h"
#include "model/AXWindowInfo.h"
#include "thumbnails/CaptureQuality.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace velmor {

class SwitcherThumbnailCache {
public:
    SwitcherThumbnailCache() = delete;

    // Why a window's last picture is kept: a set of flags.
    enum class FrozenReason : uint8_t { minimized = 1, hidden = 2 };
    using FrozenReasons = uint8_t;
    static constexpr FrozenReasons bits(FrozenReason r) { return static_cast<FrozenReasons>(r); }
    // "minimized", "hidden", in that order.
    static QStringList reasonNames(FrozenReasons reasons);

    // A thumbnail is a premultiplied BGRA QImage whose device pixel ratio gives its point size.
    struct Entry {
        std::optional<QImage> image;     // only while disk caching is off
        std::optional<QString> fileName; // only while disk caching is on
        int32_t pid = 0;
        QString title;
        std::map<QString, double> bounds; // the window server's bounds at store time
        QString quality;                  // "screenshotQuality" at store time
        QString imageFit;                 // "switcher.imageFit" at store time
        double capturedAt = 0;            // dispatch::now()
        bool onDisk = false;
        // The stored picture's pixel size and pixels per point: its file must not read back larger,
        // and reads back at the same point size. Empty for an entry put as it stands: no bound.
        QSize pixelSize;
        double pixelRatio = 1;
        // What its window showed when it was captured (capture::windowContentGeneration, read
        // before the capture); none where screen capture did not follow the window's content.
        std::optional<uint64_t> contentGeneration;
        // A digest of the pixels its file was written with: a picture stored again unchanged takes
        // that file over instead of being encoded and written anew. 0 while none is known.
        size_t pixelDigest = 0;
    };

    // A PNG of the cache and what it must read back as.
    struct StoredFile {
        QString fileName;
        QSize pixelSize;
        double pixelRatio = 1;
        // The entry's, kept in memory only: the picture read back from the file is marked with it.
        std::optional<uint64_t> contentGeneration;
    };
    static StoredFile storedFile(const Entry& entry);

    struct FrozenEntry {
        QImage image; // at most two pixels per point
        int32_t pid = 0;
        double capturedAt = 0;
        FrozenReasons reasons = 0; // never empty while the entry exists
    };

    using Lock = dispatch::OwnedMutex;
    using HeldLock = std::unique_lock<Lock>;
    static Lock& lock();

    // --- Memory entries ---

    // Stores a captured thumbnail for the card's window: nothing while the count limit is 0 (the map
    // is emptied), nothing for a blank picture. The oldest entries beyond the limit, or beyond
    // kMaxMemoryBytes of pictures held, go.
    static void store(const QImage& image, const AXWindowInfo& card);
    // A capture carries the quality it was taken at: the setting's value at that moment, or a level
    // of its own (a fast pass). store stamps the entry with it, so a fast picture kept at a session's
    // end never counts as valid at the chosen quality. Unmarked pictures count as the setting's.
    static void markCapturedQuality(QImage& image, CaptureQuality quality);
    static QString capturedQuality(const QImage& image);
    // The same for the window's content generation read before the capture: store stamps the entry
    // with it. A picture whose window was drawn on since is stale (isFresh).
    static void markContentGeneration(QImage& image, std::optional<uint64_t> generation);
    static std::optional<uint64_t> contentGeneration(const QImage& image);
    // The card's entry while it is valid, else null; it stays valid while the caller holds the lock.
    static const Entry* validEntry(const AXWindowInfo& card, const HeldLock& held);
    // Valid, and fresh: its window's content generation (capture::windowContentGeneration) is still
    // the one its picture was captured at. A picture whose window was drawn on since may still be
    // shown until another replaces it, but is captured again.
    static bool hasValidThumbnail(const AXWindowInfo& card);
    // Valid, drawn on since or not: what a panel about to open can show at once.
    static bool hasShowableThumbnail(const AXWindowInfo& card);
    // The process the window's stored picture was taken of; none while nothing is stored for it.
    static std::optional<int32_t> storedOwner(uint32_t wid);
    // The version of the picture a lookup of the card would answer from the store now (its file, which
    // is named anew at every store, or its picture in memory), found without reading it; none where a
    // lookup would answer no stored picture or a frozen one.
    static std::optional<QString> storedPictureVersion(const AXWindowInfo& card);
    // The relaxed check of a minimized window or a hidden app's window: bounds are not compared, the
    // process must match. The caller holds the lock. `entry` when it passes, else null.
    static const Entry* validEntryIgnoringBounds(const Entry& entry, const AXWindowInfo& card, const HeldLock& held);
    // The card's cached picture: its frozen one first when it is minimized or its app hidden, else
    // its valid entry's picture or PNG. Blocks on the disk queue for a PNG; never on the disk queue.
    static std::optional<QImage> loadDiskThumbnails(const AXWindowInfo& card);
    // The same for many cards, in order, blocking the caller while the PNGs decode in parallel on
    // global queues (a panel about to open waits for its pictures this way).
    static std::vector<std::optional<QImage>> loadDiskThumbnails(std::span<const AXWindowInfo> cards);
    // loadDiskThumbnails for every card, in order, on a global queue; the completion gets the list
    // (as long as the input) on main.
    static void images(const std::vector<AXWindowInfo>& cards,
                       std::function<void(std::vector<std::optional<QImage>>)> completion);
    // Drops every memory entry of the process, or the window's; their files are deleted.
    static void removeEntries(int32_t pid);
    static void removeEntry(uint32_t wid);
    // No pixel's alpha above 16. Pictures of fewer than 32 bits per pixel are never blank.
    static bool isBlankImage(const QImage& image);
    // "kCGWindowBounds" of the card's window-server info; empty when missing or not all numbers.
    static std::map<QString, double> windowBounds(const AXWindowInfo& card);
    // Empties the map and deletes the files of the removed entries. Entered with the lock held,
    // which it releases.
    static void removeAllEntries(HeldLock held);
    // Under memory pressure: keeps the newest `keepFraction` (rounded down) of the memory pictures
    // and of the frozen pictures; entries on disk hold no pixels and stay.
    static void shrink(double keepFraction);

    // Where a lookup's picture came from, or why there was none.
    enum class LookupResult { frozen, memory, disk, invalid, missing, unreadable };
    static QString rawValue(LookupResult result);
    struct Lookup {
        std::optional<QImage> image;
        LookupResult result = LookupResult::missing;
    };
    // loadDiskThumbnails with where its answer came from.
    static Lookup lookup(const AXWindowInfo& card);

    // --- Disk cache (SwitcherThumbnailCache+Disk) ---

    // "SwitcherThumbnails" in the caches folder; empty when the platform names no caches folder.
    static QString diskFolder();
    static QString fileURL(const QString& fileName);
    // "w<wid>-<UUID>.png".
    static QString makeFileName(uint32_t wid);
    // Queued on the disk queue. A file that could not be written leaves its entry invalid.
    // Writes the picture's PNG, or takes over `sameAs`, an earlier file of the same pixels, when it
    // is still there (it goes away with its entry all the same).
    static void writePNG(const QImage& image, const QString& fileName, std::optional<QString> sameAs = std::nullopt);
    // The file of the window's entry when it was written with these very pixels.
    static std::optional<QString> unchangedFile(uint32_t wid, const QImage& image, size_t digest);
    // On the disk queue only. None unless the file is a regular PNG file no larger than the picture
    // stored in it, and not blank; the picture comes back at its stored point size.
    static std::optional<QImage> readPNG(const StoredFile& file);
    // readPNG as a synchronous job on the disk queue; never from the disk queue or with the lock held.
    static std::optional<QImage> loadImage(const StoredFile& file);
    // readPNG's reading and checks on the caller's thread.
    static std::optional<QImage> decodeStoredFile(const StoredFile& file);
    // Queued on the disk queue; a missing file is no error.
    static void deleteFile(const QString& fileName);
    // The completion runs on `resumeOn` once every disk job queued before the call has run.
    static void waitForDiskWritesAsync(dispatch::Closure completion, dispatch::Queue resumeOn = dispatch::main());
    static dispatch::Queue diskQueue();

    // --- Frozen pictures (SwitcherThumbnailCache+Frozen) ---

    // Freezes a picture, capped at two pixels per point. A window frozen already for the same
    // process keeps its picture and gains the reasons. False for a null or blank picture.
    static bool freezeWindow(const QImage& image, uint32_t wid, int32_t pid, FrozenReasons reasons);
    // Freezes the window from its memory entry or PNG (validity is not checked).
    static bool freezeCachedWindow(uint32_t wid, int32_t pid, FrozenReasons reasons);
    // Freezes every cached window of the process; main thread. The completion gets the count of
    // frozen windows (those frozen already included), once, on main. When PNGs must be read first,
    // they are read on a global queue and the pictures are frozen only if shouldApply() still holds.
    static void freezeCachedApp(int32_t pid, FrozenReasons reasons, std::function<bool()> shouldApply,
                                std::function<void(int)> completion);
    // Clears the reasons from the window's frozen entry; no reason left → the entry goes.
    static void unfreezeWindow(FrozenReasons reasons, uint32_t wid);
    // The same for every frozen entry of the process.
    static void unfreezeApp(FrozenReasons reasons, int32_t pid);
    // Drops the window's frozen entry, if any.
    static void removeFrozenEntry(uint32_t wid);
    // Keeps only the frozen entries of other processes.
    static void removeFrozenEntries(int32_t pid);
    static bool isFrozenEntryOfOtherPID(const FrozenEntry& entry, int32_t pid) { return entry.pid != pid; }
    // The picture at two pixels per point at most, its point size kept.
    static QImage imageDownscaledForFreeze(const QImage& image);
    static constexpr int kMaxFrozenEntries = 120;
    // The pixels the frozen pictures may hold together; the oldest go first, as for the count.
    static constexpr qsizetype kMaxFrozenBytes = qsizetype(128) << 20;
    // The pixels the memory entries may hold together (entries on disk hold none), beside the count
    // limit of the settings: a full-screen window's picture weighs as much as a hundred small ones.
    static constexpr qsizetype kMaxMemoryBytes = qsizetype(64) << 20;

    // --- Memory pressure ---

    // The first store or cached freeze installs one source for warning and critical events.
    static void installMemoryPressureSourceIfNeeded();
    static bool memoryPressureSourceInstalled();

    // --- Inspection and table access (tests, the scenario runner) ---

    static std::map<uint32_t, Entry> allEntries();
    static std::map<uint32_t, FrozenEntry> allFrozenEntries();
    static std::optional<Entry> entry(uint32_t wid);
    static std::optional<FrozenEntry> frozenEntry(uint32_t wid);
    // Puts an entry as it stands: no limit, no file written.
    static void store(uint32_t wid, Entry entry);
    static void freeze(uint32_t wid, FrozenEntry entry);

    // What the cache does, for the scenario runner's trace ("store", "lookup", "write", "writeFailed",
    // "delete", "prune", "freeze", "unfreeze", "shrink"), from the thread that does it.
    using TraceSink = std::function<void(const QString& op, const platform::ValueDict& fields)>;
    static void setTraceSink(TraceSink sink);

    struct State;

private:
    static State& state();

    // A lookup's steps under the lock: an answer, or the file to read.
    struct Probe {
        Lookup answer;
        bool needsFile = false;
        std::optional<StoredFile> file;
    };
    static Probe probe(const AXWindowInfo& card);
    // The file could not be read: the entry goes unless a newer store replaced it.
    static void dropUnreadable(uint32_t wid, const std::optional<StoredFile>& file);
    static void trace(const QString& op, const std::function<platform::ValueDict()>& fields);
    // Deletes the files of earlier runs ("w<digits>-<UUID>.png" directly in the folder); their count.
    static int pruneOrphanedFiles(const QString& folder);
};

} // namespace velmor
