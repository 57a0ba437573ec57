// The thumbnail cache: `cache …` stores, looks up, freezes and removes as the capture code, the
// session, the window actions and the window monitor do; `memory-pressure` is the system's event;
// `dump cache` shows both maps and the folder; `trace cache on` streams what the cache does;
// `snapshot thumbnail` writes a cached or frozen picture as stored.

#include "services/SwitcherSettings.h"
#include "platform/dispatch/MemoryPressureSource.h"
#include "platform/graphics/Fingerprint.h"
#include "platform/graphics/Graphics.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/WindowRenderer.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/SimWindowCard.h"
#include "scenario/ValueJson.h"
#include "scenario/commands/SnapshotKinds.h"
#include "scenario/commands/ThumbnailCanvas.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>


namespace velmor::scenario {

namespace {

using Cache = SwitcherThumbnailCache;

// Drives the switcher's thumbnail cache from a script and shows what it holds. Commands that need
// a window look it up on the simulated desktop, make its card or render its picture, and hand
// these to the cache's static functions; those with an answer write a `result` line, some of them
// from a callback. The dump and the thumbnail snapshot read the cached and frozen entries and wait
// for the disk queue before they touch the files. The trace sink holds the run's context, so a
// teardown function clears it.
QJsonValue sizeJson(const QImage& image) { return QJsonArray{image.width(), image.height()}; }

QJsonValue digest(const QImage& image) { return QString::fromLatin1(graphics::greyFingerprint(image).toHex()); }

// A closed window that the desktop still lists counts as missing. The result is a copy, so it does
// not follow later changes on the desktop.
sim::Window existingWindow(ScenarioContext& ctx, uint32_t wid)
{
    const std::optional<sim::Window> w = ctx.desktop().window(wid);
    if (!w || w->closed) throw ScriptError(QStringLiteral("cache: no window wid=%1").arg(wid));
    return *w;
}

AXWindowInfo cardOf(ScenarioContext& ctx, uint32_t wid) { return simWindowCard(ctx, existingWindow(ctx, wid)); }

// The window rendered now with its look (`render wid=…`: margin, transparency, variant), as a capture
// task hands it to the cache; `blank` makes it fully transparent whatever the look.
QImage renderedPicture(const ScriptLine& line, const sim::Window& window, bool blank)
{
    QSize size = thumbnailCanvasPixels();
    if (line.has(key("size"))) {
        const std::vector<int64_t> wh = line.integerList(key("size"));
        // Both numbers are needed and must be at least 1: size=320,200 gives a picture of 320 by
        // 200 pixels, while size=320 and size=0,200 are refused.
        if (wh.size() != 2 || wh[0] < 1 || wh[1] < 1) throw ScriptError(QStringLiteral("cache: size= takes W,H"));
        size = QSize(int(wh[0]), int(wh[1]));
    }
    const sim::CaptureLook& look = window.captureLook;
    QImage image = sim::WindowRenderer::render(window.wid, size,
                                               {.transparentMargin = look.renderMargin,
                                                .transparent = blank || look.renderTransparent,
                                                .variant = look.renderVariant});
    // Changes the size in points and leaves the pixels alone: at scale 2, 448 pixels across count
    // as 224 points. The `pointSize` of a frozen entry is worked out from this ratio.
    image.setDevicePixelRatio(thumbnailCanvasScale());
    return image;
}

Cache::FrozenReasons reasons(const ScriptLine& line)
{
    const QString r = line.choice(key("reason"), {key("minimized"), key("hidden"), key("both")});
    if (r == key("minimized")) return Cache::bits(Cache::FrozenReason::minimized);
    if (r == key("hidden")) return Cache::bits(Cache::FrozenReason::hidden);
    // `both` is what remains, since the choice above admits three words. The reasons are separate
    // bits, joined here so that one call covers the two.
    return Cache::bits(Cache::FrozenReason::minimized) | Cache::bits(Cache::FrozenReason::hidden);
}

OutputLine result(const char* command)
{
    OutputLine out(key("result"));
    out.add(key("command"), key(command));
    return out;
}


void lookup(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({key("wid")}, {}, 1);
    const uint32_t wid = widOf(line);
    // The cache is asked with a card built from the window as it is now; a closed window is
    // refused before the cache is reached.
    const Cache::Lookup found = Cache::lookup(cardOf(ctx, wid));
    OutputLine out = result("cache lookup");
    out.add(key("wid"), static_cast<qint64>(wid));
    out.add(key("image"), found.image ? sizeJson(*found.image) : QJsonValue());
    // Source and digest have a meaning only with a picture, so a miss prints null for them,
    // whatever the result value says.
    const bool hit = found.image.has_value();
    out.add(key("source"), hit ? QJsonValue(Cache::rawValue(found.result)) : QJsonValue());
    out.add(key("digest"), hit ? digest(*found.image) : QJsonValue());
    ctx.write(out);
}

void freeze(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({key("wid"), key("reason"), key("size")}, {key("cached"), key("blank")}, 1);
    const uint32_t wid = widOf(line);
    const sim::Window w = existingWindow(ctx, wid);
    // With `cached` the cache gets no picture, so nothing is rendered and size= and `blank` go
    // unread; without it a newly rendered picture is passed in. The returned bool is printed as
    // `frozen`, so a refusal is an answer and not a script error.
    const bool frozen =
        line.hasWord(key("cached"))
            ? Cache::freezeCachedWindow(wid, w.pid, reasons(line))
            : Cache::freezeWindow(renderedPicture(line, w, line.hasWord(key("blank"))), wid, w.pid, reasons(line));
    OutputLine out = result("cache freeze");
    out.add(key("wid"), static_cast<qint64>(wid));
    out.add(key("frozen"), frozen);
    ctx.write(out);
}

void freezeApp(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({key("pid"), key("reason"), key("should-apply")}, {}, 1);
    const auto pid = static_cast<int32_t>(line.integer(key("pid")));
    const bool apply = ScriptLine::toBool(line.value(key("should-apply")).value_or(key("true")), key("should-apply"));
    // The answer is written from the second callback, when the cache hands over the count. The
    // callbacks copy pid and the should-apply value, so they do not depend on this function's
    // locals; the context is held by reference and must still exist at that time.
    Cache::freezeCachedApp(
        pid, reasons(line), [apply] { return apply; },
        [&ctx, pid](int count) {
            OutputLine out = result("cache freeze-app");
            out.add(key("pid"), pid);
            out.add(key("count"), count);
            ctx.write(out);
        });
}

// `wid=N` or `pid=N`, exactly one.
void byWindowOrProcess(const ScriptLine& line, const QStringList& extraKeys, const std::function<void(uint32_t)>& window,
                       const std::function<void(int32_t)>& process)
{
    line.allowOnly(QStringList{key("wid"), key("pid")} + extraKeys, {}, 1);
    // Equal answers mean both keys or neither: wid=5 pid=9 compares true with true and is refused,
    // wid=5 alone compares true with false and goes on.
    if (line.has(key("wid")) == line.has(key("pid")))
        throw ScriptError(QStringLiteral("cache %1: give wid= or pid=").arg(line.words.value(0)));
    if (line.has(key("wid"))) window(widOf(line));
    else process(static_cast<int32_t>(line.integer(key("pid"))));
}

const CommandRegistrar cacheCommand("cache", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString op = line.subcommand({key("store"), key("lookup"), key("valid"), key("freeze"), key("freeze-app"),
                                        key("unfreeze"), key("remove"), key("remove-frozen"), key("wait-writes")});
    if (op == key("store")) {
        line.allowOnly({key("wid"), key("size")}, {key("blank")}, 1);
        const sim::Window window = existingWindow(ctx, widOf(line));
        // Picture and card come from the same copy of the window, so they describe one state of
        // it. No result line is written.
        return Cache::store(renderedPicture(line, window, line.hasWord(key("blank"))), simWindowCard(ctx, window));
    }
    if (op == key("lookup")) return lookup(ctx, line);
    if (op == key("valid")) {
        line.allowOnly({key("wid")}, {}, 1);
        const uint32_t wid = widOf(line);
        OutputLine out = result("cache valid");
        out.add(key("wid"), static_cast<qint64>(wid));
        out.add(key("valid"), Cache::hasValidThumbnail(cardOf(ctx, wid)));
        return ctx.write(out);
    }
    if (op == key("freeze")) return freeze(ctx, line);
    if (op == key("freeze-app")) return freezeApp(ctx, line);
    if (op == key("unfreeze")) {
        // The callbacks can refer to locals because one of them is called before byWindowOrProcess
        // returns. The reason is read inside them, after the wid= or pid= check.
        return byWindowOrProcess(
            line, {key("reason")}, [&](uint32_t wid) { Cache::unfreezeWindow(reasons(line), wid); },
            [&](int32_t pid) { Cache::unfreezeApp(reasons(line), pid); });
    }
    if (op == key("remove")) return byWindowOrProcess(line, {}, Cache::removeEntry, Cache::removeEntries);
    if (op == key("remove-frozen"))
        return byWindowOrProcess(line, {}, Cache::removeFrozenEntry, Cache::removeFrozenEntries);
    // `wait-writes` is the subcommand left over. Its line is written from the callback, so its
    // place in the output marks when the cache reported its writes as done.
    line.allowOnly({}, {}, 1);
    Cache::waitForDiskWritesAsync([&ctx] { ctx.write(result("cache wait-writes")); });
});

const CommandRegistrar memoryPressure("memory-pressure", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({}, {}, 1);
    const QString level = line.subcommand({key("warning"), key("critical")});
    using Source = dispatch::MemoryPressureSource;
    ctx.desktop().memoryPressure(level == key("critical") ? Source::critical : Source::warning);
});

// An entry may have a file and no picture in memory; image and digest are then null while fileName
// still tells where it is. The picture is not read from disk for the dump.
QJsonObject entryJson(const Cache::Entry& e)
{
    QJsonObject bounds;
    for (const auto& [k, v] : e.bounds) bounds.insert(k, v);
    return QJsonObject{{"pid", e.pid},
                       {"title", e.title},
                       {"bounds", bounds},
                       {"quality", e.quality},
                       {"imageFit", e.imageFit},
                       {"capturedAt", e.capturedAt},
                       {"onDisk", e.onDisk},
                       {"fileName", e.fileName ? QJsonValue(*e.fileName) : QJsonValue()},
                       {"image", e.image ? sizeJson(*e.image) : QJsonValue()},
                       {"digest", e.image ? digest(*e.image) : QJsonValue()}};
}

QJsonObject frozenJson(const Cache::FrozenEntry& e)
{
    const QSizeF points = e.image.deviceIndependentSize();
    return QJsonObject{{"pid", e.pid},
                       {"reasons", QJsonArray::fromStringList(Cache::reasonNames(e.reasons))},
                       {"capturedAt", e.capturedAt},
                       {"image", sizeJson(e.image)},
                       {"pointSize", QJsonArray{points.width(), points.height()}},
                       {"digest", digest(e.image)}};
}

const DumpRegistrar cacheDump("cache", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    QJsonObject entries;
    for (const auto& [wid, e] : Cache::allEntries()) entries.insert(QString::number(wid), entryJson(e));
    QJsonObject frozen;
    for (const auto& [wid, e] : Cache::allFrozenEntries()) frozen.insert(QString::number(wid), frozenJson(e));
    // The folder as it is once the disk jobs queued so far have run.
    Cache::diskQueue().sync([] {});
    const QString folder = Cache::diskFolder();
    QJsonArray files;
    // QDir takes an empty path as the current directory, so without this test the dump would list
    // files that have nothing to do with the cache.
    if (!folder.isEmpty())
        for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) files.append(name);
    out.add(key("limit"), SwitcherSettings::thumbnailCacheLimit());
    out.add(key("toDisk"), SwitcherSettings::thumbnailCacheToDisk());
    out.add(key("entries"), entries);
    out.add(key("frozenEntries"), frozen);
    out.add(key("files"), files);
    out.add(key("memoryPressureSourceInstalled"), Cache::memoryPressureSourceInstalled());
});

const TraceRegistrar cacheTrace("cache", [](ScenarioContext& ctx, bool on) {
    if (!on) return Cache::setTraceSink(nullptr);
    Cache::setTraceSink([&ctx](const QString& op, const platform::ValueDict& fields) {
        OutputLine out(key("cache"));
        out.add(key("op"), op);
        for (const auto& [k, v] : fields) out.add(k, valueToJson(v));
        ctx.write(out);
    });
});

// The trace sink lives with the cache's state; the run's end takes it away before the runner goes.
const StreamRegistrar cacheTraceTeardown("cache", [](ScenarioContext&) -> std::function<void()> {
    // Registered for its teardown alone: it writes nothing, and it clears the sink even if the
    // script left the trace on.
    return [] { Cache::setTraceSink(nullptr); };
});

const SnapshotRegistrar thumbnailSnapshot(
    key("thumbnail"), {{key("wid")}, {key("frozen")}, [](ScenarioContext&, const ScriptLine& line) -> QImage {
                           const uint32_t wid = widOf(line);
                           // `frozen` looks at the frozen entries alone and does not fall back to
                           // the cached ones.
                           if (line.hasWord(key("frozen"))) {
                               const std::optional<Cache::FrozenEntry> e = Cache::frozenEntry(wid);
                               if (!e) throw ScriptError(QStringLiteral("snapshot thumbnail: no frozen picture of wid=%1").arg(wid));
                               return e->image;
                           }
                           const std::optional<Cache::Entry> e = Cache::entry(wid);
                           if (e && e->image) return *e->image;
                           if (e && e->fileName) {
                               // The empty job comes after the writes already queued, so when sync
                               // returns the file has had its chance to be written. A file that
                               // cannot be read leads to the same error as a missing entry.
                               Cache::diskQueue().sync([] {});
                               if (auto read = graphics::readPNG(Cache::fileURL(*e->fileName))) return *read;
                           }
                           throw ScriptError(QStringLiteral("snapshot thumbnail: no cached picture of wid=%1").arg(wid));
                       }});

} // namespace

} // namespace velmor::scenario
