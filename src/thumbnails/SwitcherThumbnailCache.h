#pragma once
// The thumbnail cache shared by the switcher, the window actions and the window monitor: memory
// entries of captured windows (their images also on disk, in "SwitcherThumbnails" of the caches
// folder) and the frozen last images of windows that are minimized or whose app is hidden. Static
// functions over one state per composition root, behind the cache's own lock; any thread. Files are
// deleted on the cache's disk queue "com.velmor.switcher.thumbnailDisk".
//
// FIXME: only what the window monitor needs of the cache is here (dropping and unfreezing entries);
// capture, the memory limits and the disk reads come with the thumbnail subsystem.

#include <QImage>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace velmor {

class SwitcherThumbnailCache {
public:
    SwitcherThumbnailCache() = delete;

    // Why a window's last image is kept: a set of flags.
    enum class FrozenReason : uint8_t { minimized = 1, hidden = 2 };
    using FrozenReasons = uint8_t;
    static constexpr FrozenReasons bits(FrozenReason r) { return static_cast<FrozenReasons>(r); }

    struct Entry {
        QImage image;
        QString fileName; // in the disk folder; empty when the image is not on disk
        int32_t pid = 0;
        QString title;
        double capturedAt = 0; // dispatch::now()
        bool onDisk = false;
    };

    struct FrozenEntry {
        QImage image;
        int32_t pid = 0;
        double capturedAt = 0;
        FrozenReasons reasons = 0;
    };

    // Clears the reasons from the window's frozen entry; no reason left → the entry goes.
    static void unfreezeWindow(FrozenReasons reasons, uint32_t wid);
    // The same for every frozen entry of the process.
    static void unfreezeApp(FrozenReasons reasons, int32_t pid);
    // Drops every memory entry of the process; their files are deleted on the disk queue.
    static void removeEntries(int32_t pid);
    // Drops the window's frozen entry, if any.
    static void removeFrozenEntry(uint32_t wid);
    // Keeps only the frozen entries of other processes.
    static void removeFrozenEntries(int32_t pid);
    static bool isFrozenEntryOfOtherPID(const FrozenEntry& entry, int32_t pid) { return entry.pid != pid; }

    // Table access (the capture paths fill these).
    static void store(uint32_t wid, Entry entry);
    static std::optional<Entry> entry(uint32_t wid);
    static void freeze(uint32_t wid, FrozenEntry entry);
    static std::optional<FrozenEntry> frozenEntry(uint32_t wid);

    // The folder of the image files.
    static QString diskFolder();

    struct State;

private:
    static State& state();
};

} // namespace velmor
