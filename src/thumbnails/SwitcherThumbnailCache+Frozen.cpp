// Frozen pictures: the last picture of a window that is minimized or whose app is hidden, kept
// (with why) so that its card still shows what the window looked like. At most 120 and 128 MiB of
// pixels, never on disk.

#include "thumbnails/SwitcherThumbnailCache.h"

#include "platform/Diagnostics.h"
#include "platform/graphics/Redraw.h"
#include "thumbnails/SwitcherThumbnailCacheState.h"

#include <cmath>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// Two pixels per point at most, so that up to 120 frozen pictures stay small.
constexpr double kFrozenPixelsPerPoint = 2.0;

Value reasonsValue(SwitcherThumbnailCache::FrozenReasons reasons)
{
    platform::ValueArray names;
    for (const QString& name : SwitcherThumbnailCache::reasonNames(reasons)) names.push_back(Value(name));
    return Value(names);
}

// `reasons` are those of this call, not the sum the entry holds afterwards; `new` is false when a
// picture already frozen only gained reasons.
ValueDict freezeFields(uint32_t wid, SwitcherThumbnailCache::FrozenReasons reasons, bool isNew)
{
    return ValueDict{{QStringLiteral("wid"), Value(static_cast<long long>(wid))},
                     {QStringLiteral("reasons"), reasonsValue(reasons)},
                     {QStringLiteral("new"), Value(isNew)}};
}

} // namespace

QStringList SwitcherThumbnailCache::reasonNames(FrozenReasons reasons)
{
    QStringList names;
    if (reasons & bits(FrozenReason::minimized)) names << QStringLiteral("minimized");
    if (reasons & bits(FrozenReason::hidden)) names << QStringLiteral("hidden");
    return names;
}

// Derives the size in points from the pixel ratio and redraws to at most 2 pixels per point: 3000
// x 1500 pixels at ratio 3 are 1000 x 500 points and become 2000 x 1000. A picture at ratio 2 or
// less comes back as it is, and so does one whose redraw fails, then at its full size.
QImage SwitcherThumbnailCache::imageDownscaledForFreeze(const QImage& image)
{
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    const double pointWidth = image.width() / ratio;
    const double pointHeight = image.height() / ratio;
    // Rounded up and at least 1, so that a very thin picture does not get a side of zero pixels.
    const int width = std::max(1, int(std::ceil(pointWidth * kFrozenPixelsPerPoint)));
    const int height = std::max(1, int(std::ceil(pointHeight * kFrozenPixelsPerPoint)));
    if (image.width() <= width && image.height() <= height) return image;
    std::optional<QImage> capped = graphics::redraw(image, QSize(width, height), graphics::Interpolation::high);
    if (!capped) return image;
    // Taken from the rounded width, so the picture keeps its width in points: 1001 pixels at ratio
    // 3 become 668 pixels over 333.67 points, a ratio of about 2.002 and not 2.
    capped->setDevicePixelRatio(width / pointWidth);
    return *capped;
}

// The first picture wins: when the window is already frozen for the same pid, only the reasons are
// added and the new image is dropped. An entry of the same window id under another pid is replaced
// whole, picture, date and reasons. False means the image was null or blank and nothing changed.
bool SwitcherThumbnailCache::freezeWindow(const QImage& image, uint32_t wid, int32_t pid, FrozenReasons reasons)
{
    if (image.isNull() || isBlankImage(image)) return false;
    // Scaled before the lock is taken, so that other callers do not wait for the redraw.
    const QImage capped = imageDownscaledForFreeze(image);
    State& s = state();
    bool isNew = false;
    {
        std::lock_guard guard(s.lock);
        auto it = s.frozenEntries.find(wid);
        if (it != s.frozenEntries.end() && it->second.pid == pid) {
            it->second.reasons |= reasons;
        } else {
            s.frozenEntries.insert_or_assign(wid, FrozenEntry{capped, pid, dispatch::now(), reasons});
            isNew = true;
        }
        qsizetype bytes = 0;
        for (const auto& [held, e] : s.frozenEntries) bytes += e.image.sizeInBytes();
        // The entry with the earliest date goes until both limits hold; with 121 small pictures,
        // one goes. The new picture is not exempt: one that exceeds the byte limit by itself is
        // erased again. Its bytes are subtracted before the erase, which destroys the image.
        while (!s.frozenEntries.empty() &&
               (s.frozenEntries.size() > size_t(kMaxFrozenEntries) || bytes > kMaxFrozenBytes)) {
            auto oldest = s.frozenEntries.begin();
            for (auto e = s.frozenEntries.begin(); e != s.frozenEntries.end(); ++e)
                if (e->second.capturedAt < oldest->second.capturedAt) oldest = e;
            bytes -= oldest->second.image.sizeInBytes();
            s.frozenEntries.erase(oldest);
        }
    }
    // Traced after the lock is released, so that the sink may call back into the cache.
    trace(QStringLiteral("freeze"), [&] { return freezeFields(wid, reasons, isNew); });
    return true;
}

// Tries three sources in turn: a picture already frozen (which only gains the reasons), the
// entry's image in memory, then its PNG. What is needed is copied under the lock and the file is
// read after it, because loadImage refuses a thread that holds the lock. False when the window has
// no entry of this pid or no usable picture.
bool SwitcherThumbnailCache::freezeCachedWindow(uint32_t wid, int32_t pid, FrozenReasons reasons)
{
    installMemoryPressureSourceIfNeeded();
    State& s = state();
    bool extended = false;
    std::optional<QImage> image;
    std::optional<StoredFile> file;
    {
        std::lock_guard guard(s.lock);
        auto frozen = s.frozenEntries.find(wid);
        if (frozen != s.frozenEntries.end() && frozen->second.pid == pid) {
            frozen->second.reasons |= reasons;
            extended = true;
        } else {
            // The memory entry's validity (title, bounds, settings) does not matter here.
            auto it = s.entries.find(wid);
            if (it == s.entries.end() || it->second.pid != pid) return false;
            image = it->second.image;
            if (it->second.fileName) file = storedFile(it->second);
        }
    }
    if (extended) {
        trace(QStringLiteral("freeze"), [&] { return freezeFields(wid, reasons, false); });
        return true;
    }
    if (image) return freezeWindow(*image, wid, pid, reasons);
    if (!file) return false;
    // Waits its turn on the serial disk queue, so a write of this file queued earlier has finished
    // by then.
    const std::optional<QImage> read = loadImage(*file);
    return read && freezeWindow(*read, wid, pid, reasons);
}

// Main thread. Windows of the app that are already frozen gain the reasons at once. When the other
// pictures are all in memory, they are frozen before the call returns, completion runs
// synchronously and shouldApply is not asked. Otherwise the files are read on a global queue, and
// shouldApply is asked back on main before anything is frozen; an empty shouldApply counts as no.
void SwitcherThumbnailCache::freezeCachedApp(int32_t pid, FrozenReasons reasons, std::function<bool()> shouldApply,
                                             std::function<void(int)> completion)
{
    VELMOR_CHECK(dispatch::isMainThread(), (void)0);
    installMemoryPressureSourceIfNeeded();
    State& s = state();
    struct Candidate {
        uint32_t wid = 0;
        std::optional<QImage> image;
        std::optional<StoredFile> file;
    };
    int count = 0;
    std::vector<Candidate> candidates;
    std::vector<uint32_t> extended;
    {
        std::lock_guard guard(s.lock);
        for (auto& [wid, frozen] : s.frozenEntries) {
            if (frozen.pid != pid) continue;
            frozen.reasons |= reasons;
            extended.push_back(wid);
            // Counted whatever shouldApply says later: 2 windows extended here and 3 refused later
            // give completion a 2.
            ++count;
        }
        for (const auto& [wid, e] : s.entries)
            if (e.pid == pid && s.frozenEntries.count(wid) == 0) candidates.push_back({wid, e.image, e.fileName ? std::optional<StoredFile>(storedFile(e)) : std::nullopt});
    }
    for (uint32_t wid : extended) trace(QStringLiteral("freeze"), [&] { return freezeFields(wid, reasons, false); });

    // True for an empty list as well, so an app without stored pictures completes right here.
    const bool allInMemory =
        std::all_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.image.has_value(); });
    if (allInMemory) {
        for (const Candidate& c : candidates)
            if (freezeWindow(*c.image, c.wid, pid, reasons)) ++count;
        if (completion) completion(count);
        return;
    }
    // loadImage blocks on the disk queue, which must not hold up the main thread. The candidates
    // are copies, so the table may change meanwhile.
    dispatch::global(dispatch::QoS::userInitiated)
        .async([candidates = std::move(candidates), pid, reasons, count, shouldApply = std::move(shouldApply),
                completion = std::move(completion)]() mutable {
            std::vector<std::pair<uint32_t, QImage>> loaded;
            for (const Candidate& c : candidates) {
                if (c.image) {
                    loaded.emplace_back(c.wid, *c.image);
                } else if (c.file) {
                    // An unreadable file is skipped; its entry stays.
                    if (std::optional<QImage> read = loadImage(*c.file)) loaded.emplace_back(c.wid, *read);
                }
            }
            // The freeze state may have changed while the files were read, so shouldApply is asked
            // here, right before the pictures go in.
            dispatch::main().async([loaded = std::move(loaded), pid, reasons, count, shouldApply = std::move(shouldApply),
                                    completion = std::move(completion)]() mutable {
                if (shouldApply && shouldApply()) {
                    for (const auto& [wid, image] : loaded)
                        if (freezeWindow(image, wid, pid, reasons)) ++count;
                }
                if (completion) completion(count);
            });
        });
}

// Takes away the given reasons only: a window that is both minimized and hidden stays frozen as
// minimized when hidden is lifted, and its picture goes with the last reason. A window that is not
// frozen returns without a trace.
void SwitcherThumbnailCache::unfreezeWindow(FrozenReasons reasons, uint32_t wid)
{
    State& s = state();
    bool removed = false;
    {
        std::lock_guard guard(s.lock);
        auto it = s.frozenEntries.find(wid);
        if (it == s.frozenEntries.end()) return;
        it->second.reasons &= static_cast<FrozenReasons>(~reasons);
        if (it->second.reasons == 0) {
            s.frozenEntries.erase(it);
            removed = true;
        }
    }
    trace(QStringLiteral("unfreeze"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(static_cast<long long>(wid))},
                         {QStringLiteral("reasons"), reasonsValue(reasons)},
                         {QStringLiteral("removed"), Value(removed)}};
    });
}

void SwitcherThumbnailCache::unfreezeApp(FrozenReasons reasons, int32_t pid)
{
    State& s = state();
    // Gathered under the lock and traced after it, one trace for each window of the app.
    std::vector<std::pair<uint32_t, bool>> changed;
    {
        std::lock_guard guard(s.lock);
        for (auto it = s.frozenEntries.begin(); it != s.frozenEntries.end();) {
            if (it->second.pid != pid) {
                ++it;
                continue;
            }
            it->second.reasons &= static_cast<FrozenReasons>(~reasons);
            const bool empty = it->second.reasons == 0;
            changed.emplace_back(it->first, empty);
            // erase returns the next element, so the loop stays valid while it removes.
            it = empty ? s.frozenEntries.erase(it) : std::next(it);
        }
    }
    for (const auto& [wid, removed] : changed) {
        trace(QStringLiteral("unfreeze"), [&] {
            return ValueDict{{QStringLiteral("wid"), Value(static_cast<long long>(wid))},
                             {QStringLiteral("reasons"), reasonsValue(reasons)},
                             {QStringLiteral("removed"), Value(removed)}};
        });
    }
}

// Drops the picture whatever reasons it still has, and without a trace, unlike unfreezeWindow.
void SwitcherThumbnailCache::removeFrozenEntry(uint32_t wid)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.frozenEntries.erase(wid);
}

// Drops each entry that isFrozenEntryOfOtherPID does not assign to another pid, again whatever its
// reasons.
void SwitcherThumbnailCache::removeFrozenEntries(int32_t pid)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    std::erase_if(s.frozenEntries, [pid](const auto& item) { return !isFrozenEntryOfOtherPID(item.second, pid); });
}

} // namespace velmor
