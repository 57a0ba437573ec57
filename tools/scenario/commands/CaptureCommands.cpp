// Window capture: `shareable`, `render` and `stream` set how screen capture lists a window, how its
// pictures look and what status its stream frames carry; `capture windows|cancel|shareable|prefetch|hold`
// drive the capture paths, the shareable-content cache and capture ownership as the capture tasks do;
// `live` and `video update` run the live thumbnails' operations on the open session; `dump capture`
// shows the limiter, the cache and the switcher's capture state; `trace capture on` streams what the
// capture machinery does.

#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Task.h"
#include "platform/sim/Desktop.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/SimWindowCard.h"
#include "scenario/ValueJson.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/ThumbnailCapture.h"
#include "thumbnails/ShareableContentCache.h"
#include "thumbnails/SwitcherCaptureLimiter.h"
#include "thumbnails/SwitcherCaptureTrace.h"
#include "thumbnails/SwitcherThumbnailCache.h"
#include "switcher/CloseBatch.h"

#include <QJsonArray>
#include <QJsonObject>

#include <map>
#include <set>

namespace velmor::scenario {

namespace {

using dispatch::Async;
using dispatch::Task;
using dispatch::TaskPriority;
using Images = std::vector<std::optional<QImage>>;


// A closed window may still be found in the world, so the closed flag is tested too; to the script
// both cases read as no such window.
void requireWindow(ScenarioContext& ctx, uint32_t wid, const QString& command)
{
    const std::optional<sim::Window> w = ctx.desktop().window(wid);
    if (!w || w->closed) throw ScriptError(QStringLiteral("%1: no window wid=%2").arg(command).arg(wid));
}

// Guards the commands that use the shared switcher or capture services. The commands that only
// change the simulated world do not call it, so a script can prepare windows before start.
void requireStarted(ScenarioContext& ctx, const QString& what)
{
    if (!ctx.isStarted()) throw ScriptError(QStringLiteral("%1: the system has not started (`start` first)").arg(what));
}

// --- The world ---

const CommandRegistrar shareable("shareable", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("wid"), key("missing"), key("frame")}, {key("twice"), key("clear")});
    const uint32_t wid = widOf(line);
    requireWindow(ctx, wid, key("shareable"));
    const std::optional<QString> missing = line.value(key("missing"));
    const std::optional<platform::ServerRect> frame = line.optionalRect(key("frame"));
    const bool twice = line.hasWord(key("twice"));
    const bool clear = line.hasWord(key("clear"));
    // Stays 0 for missing=always, where the separate flag carries the meaning. The value is parsed
    // before the desktop is touched, so a bad count leaves the window's settings unchanged.
    int missingCount = 0;
    if (missing && *missing != key("always")) {
        missingCount = int(ScriptLine::toInteger(*missing, key("shareable missing")));
        if (missingCount < 0) throw ScriptError(QStringLiteral("shareable: missing= is a count or always"));
    }
    // The function captures locals by reference, so it must run before updateCaptureLook returns.
    // Settings that the line does not name keep their earlier values.
    ctx.desktop().updateCaptureLook(wid, [&](sim::CaptureLook& look) {
        // Clearing comes first so that one line can reset and set: "clear missing=2" drops the old
        // frame and doubling and leaves a count of 2.
        if (clear) {
            look.shareableMissing = 0;
            look.shareableAlways = false;
            look.shareableFrame.reset();
            look.shareableTwice = false;
        }
        // Both fields are written together so that neither form lingers: missing=3 after
        // missing=always turns the flag off and sets the count to 3, and the reverse sets the flag
        // and a count of 0.
        if (missing) {
            look.shareableAlways = *missing == key("always");
            look.shareableMissing = missingCount;
        }
        if (frame) look.shareableFrame = frame;
        // The word can only switch doubling on; clear is the way to switch it off.
        if (twice) look.shareableTwice = true;
    });
});

const CommandRegistrar render("render", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("wid"), key("margin"), key("variant")}, {key("transparent"), key("no-buffer")});
    const uint32_t wid = widOf(line);
    requireWindow(ctx, wid, key("render"));
    const std::optional<int64_t> margin = line.optionalInteger(key("margin"));
    if (margin && *margin < 0) throw ScriptError(QStringLiteral("render: margin= is a number of pixels"));
    const std::optional<int64_t> variant = line.optionalInteger(key("variant"));
    if (variant && *variant < 0) throw ScriptError(QStringLiteral("render: variant= is a picture number from 0"));
    const bool transparent = line.hasWord(key("transparent"));
    const bool noBuffer = line.hasWord(key("no-buffer"));
    // Unlike shareable, this replaces the four render settings on each call. After "margin=4", a
    // second line with only "transparent" puts the margin back to 0, so a script must repeat what
    // it wants to keep.
    ctx.desktop().updateCaptureLook(wid, [&](sim::CaptureLook& look) {
        look.renderMargin = int(margin.value_or(0));
        look.renderTransparent = transparent;
        look.renderNoBuffer = noBuffer;
        look.renderVariant = int(variant.value_or(0));
    });
});

// The window's app draws on it: its pictures look different and its content generation moves.
const CommandRegistrar draw("draw", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("wid")}, {});
    const uint32_t wid = widOf(line);
    requireWindow(ctx, wid, key("draw"));
    ctx.desktop().drawOn(wid);
});

// The frame status of the window's stream frames from now on.
const CommandRegistrar stream("stream", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("wid"), key("status")}, {});
    const uint32_t wid = widOf(line);
    requireWindow(ctx, wid, key("stream"));
    // The position in this list is the number stored as the stream status, from complete as 0 to
    // stopped as 5, so the order must not change. choice() has already refused other names, so
    // indexOf finds a match.
    const QStringList statuses{key("complete"), key("idle"), key("blank"), key("suspended"), key("started"), key("stopped")};
    const int status = int(statuses.indexOf(line.choice(key("status"), statuses)));
    ctx.desktop().updateCaptureLook(wid, [&](sim::CaptureLook& look) { look.streamStatus = status; });
});

// --- The system ---

// Capture requests by the id the runner handed out.
struct CaptureRequests {
    // The next id to give out when a request names none. Handles stay in the map after their tasks
    // finish, so a later cancel of a finished request still finds its entry.
    int nextId = 1;
    std::map<int, dispatch::TaskHandle> tasks;
};

// An unknown window number is allowed on purpose, unlike in the world commands: the request goes
// ahead with a card holding just the number, which lets a script exercise a capture of a missing
// window.
AXWindowInfo cardOf(ScenarioContext& ctx, uint32_t wid)
{
    if (const std::optional<sim::Window> w = ctx.desktop().window(wid)) return simWindowCard(ctx, *w);
    AXWindowInfo card; // a window that never was: the paths find nothing to capture
    card.windowID = wid;
    return card;
}

// Pairs images with cards by index, so the capture paths must answer in card order and with no
// more images than cards.
QJsonValue imagesJson(const std::vector<AXWindowInfo>& cards, const Images& images)
{
    QJsonArray list;
    for (size_t i = 0; i < images.size(); ++i) {
        // A failed capture becomes null in its place instead of being dropped, so the position
        // still tells which requested window it belongs to.
        if (!images[i]) {
            list.append(QJsonValue());
            continue;
        }
        list.append(QJsonObject{{key("wid"), qint64(cards[i].windowID)},
                                {key("size"), QJsonArray{images[i]->width(), images[i]->height()}}});
    }
    return list;
}

// Both an absent quality= and quality=setting end in the last return.
CaptureQuality qualityOf(const ScriptLine& line)
{
    const QString q = line.optionalChoice(key("quality"), {key("low"), key("medium"), key("high"), key("setting")})
                          .value_or(key("setting"));
    if (q == key("low")) return CaptureQuality::low;
    if (q == key("medium")) return CaptureQuality::medium;
    if (q == key("high")) return CaptureQuality::high;
    return CaptureQuality::setting;
}

// Reads and checks the arguments, then starts a task on the main queue and returns without waiting
// for the pictures. Bad arguments are therefore reported on this script line, while the result
// line appears when the capture completes.
void captureWindows(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({key("wids"), key("path"), key("scale"), key("quality"), key("priority"), key("id")},
                   {key("retry"), key("lightweight")}, 2);
    requireStarted(ctx, key("capture windows"));
    std::vector<AXWindowInfo> cards;
    for (int64_t wid : line.integerList(key("wids")))
        cards.push_back(cardOf(ctx, static_cast<uint32_t>(wid)));
    const QString path =
        line.optionalChoice(key("path"), {key("auto"), key("sck"), key("server")}).value_or(key("auto"));
    const bool retry = line.hasWord(key("retry"));
    const bool lightweight = line.hasWord(key("lightweight"));
    const std::optional<double> scale = line.optionalNumber(key("scale"));
    const CaptureQuality quality = qualityOf(line);
    // Left empty when the line gives no priority=, so the task is started without an explicit one.
    std::optional<TaskPriority> priority;
    if (auto p = line.optionalChoice(key("priority"), {key("low"), key("medium"), key("high")}))
        priority = dispatch::taskPriorityFromName(*p);
    auto& requests = ctx.state<CaptureRequests>();
    const int id = int(line.optionalInteger(key("id")).value_or(requests.nextId));
    // Keeps automatic ids clear of chosen ones: with nextId at 1, a request with id=5 moves it to
    // 6. A lower chosen id leaves it where it is.
    requests.nextId = std::max(requests.nextId, id + 1);

    // The arguments are captured by value because the handler's locals are gone once the task
    // resumes after a wait. The context is captured by reference and must outlive the task.
    auto task = Task<>::start(dispatch::main(), priority, [&ctx, cards, path, retry, lightweight, scale,
                                                           quality]() -> Async<void> {
        AppWindowSwitcher& s = AppWindowSwitcher::shared();
        Images images;
        // sck and server go straight to one capture path, while auto calls the general entry
        // point. The private path takes no retry argument, so the word retry has no effect with
        // path=server.
        if (path == key("sck")) images = co_await s.thumbnailCapture().captureThumbnailsViaSCK(cards, retry, lightweight, scale, quality);
        else if (path == key("server")) images = co_await s.thumbnailCapture().captureThumbnailsViaPrivateAPI(cards, lightweight, scale, quality);
        else images = co_await s.thumbnailCapture().captureThumbnails(cards, retry, lightweight, scale, quality);
        // Written only after the awaited capture returns, so overlapping requests print in the
        // order they finish. The line carries no request id; the window numbers identify it.
        OutputLine out(key("capture"));
        out.add(key("op"), key("windows"));
        out.add(key("images"), imagesJson(cards, images));
        ctx.write(out);
    });
    // Stored under the id for capture cancel. Reusing an id replaces the earlier handle, after
    // which that request can no longer be cancelled from the script.
    requests.tasks[id] = task;
}

void cancelCapture(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({key("id")}, {}, 2);
    auto& requests = ctx.state<CaptureRequests>();
    const int id = int(line.integer(key("id")));
    const auto it = requests.tasks.find(id);
    if (it == requests.tasks.end()) throw ScriptError(QStringLiteral("capture cancel: no request id=%1").arg(id));
    // The entry stays in the map, so cancelling the same id again is not an error.
    it->second.cancel();
}

// "queried": the answer came from a query (made for this call or joined), not from the cache.
void captureShareable(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({}, {key("force")}, 2);
    requireStarted(ctx, key("capture shareable"));
    const bool force = line.hasWord(key("force"));
    Task<>::start(dispatch::main(), std::nullopt, [&ctx, force]() -> Async<void> {
        ShareableContentCache& cache = ShareableContentCache::shared();
        // Read before the wait, because the call below may replace the cached content and there
        // would be nothing left to compare with.
        const ShareableContentCache::Box before = cache.cachedShareableContent();
        ShareableContentCache::Box box;
        // force goes through the throttled refresh; without it the cache answers by its normal
        // route.
        if (force) box = co_await cache.refreshShareableContentThrottled();
        else box = co_await cache.currentShareableContent();
        OutputLine out(key("capture"));
        out.add(key("op"), key("shareable"));
        out.add(key("windows"), box ? QJsonValue(qint64(box->content.windows.size())) : QJsonValue());
        // Compares the identity of the two boxes, not their contents: a new box with the same
        // windows still counts as queried. A null answer gives false here and null for windows.
        out.add(key("queried"), box != nullptr && box != before);
        ctx.write(out);
    });
}

void capturePrefetch(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({}, {}, 2);
    requireStarted(ctx, key("capture prefetch"));
    ShareableContentCache& cache = ShareableContentCache::shared();
    // The prefetch is called with the cache lock already held, and the guard keeps it until the
    // handler returns.
    std::lock_guard held(cache.cacheLock());
    cache.prefetchShareableContent();
}

// Takes capture ownership of a window as a capture would, so that a script can make other captures
// meet a held window. The live kind tries once; the static kind may wait its turn.
void captureHold(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({key("wid"), key("kind"), key("for")}, {}, 2);
    requireStarted(ctx, key("capture hold"));
    const uint32_t wid = widOf(line);
    const bool live = line.choice(key("kind"), {key("static"), key("live")}) == key("live");
    std::optional<double> holdFor;
    // Stays empty when for= is absent or says forever, and this command then does not release the
    // ownership it gets.
    if (auto f = line.value(key("for")); f && *f != key("forever")) holdFor = ScriptLine::toNumber(*f, key("capture hold for"));
    using Kind = ThumbnailCapture::CaptureOwnerKind;
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    if (live) {
        // The live refresh never waits: a window someone holds is skipped.
        const std::optional<QUuid> token = s.thumbnailCapture().tryAcquireLiveCaptureOwnership(wid);
        // Without a token there is nothing to release, and without a time nothing should release
        // it.
        if (!token || !holdFor) return;
        // Release needs the window, the token from this acquisition and the kind, so the timer
        // carries the token with it.
        dispatch::main().asyncAfter(*holdFor, [&s, wid, token] { s.thumbnailCapture().releaseThumbnailCaptureOwnership(wid, *token, Kind::live); });
        return;
    }
    // Waiting for ownership happens inside a task, so the script goes on at once. The hold time
    // starts when ownership is obtained, not when the command runs.
    Task<>::start(dispatch::main(), std::nullopt, [&s, wid, holdFor]() -> Async<void> {
        const std::optional<QUuid> token = co_await s.thumbnailCapture().acquireStaticCaptureOwnership(wid);
        if (!token || !holdFor) co_return;
        co_await dispatch::taskSleep(*holdFor);
        s.thumbnailCapture().releaseThumbnailCaptureOwnership(wid, *token, Kind::staticCapture);
    });
}

// The session reports the cards that already have a picture.
void captureMissing(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({key("have")}, {}, 2);
    requireStarted(ctx, key("capture missing"));
    std::set<uint32_t> have;
    // integerList throws for an absent key, so presence is tested first. Without have= the set is
    // empty, meaning that no card has a picture yet.
    if (line.has(key("have")))
        for (int64_t wid : line.integerList(key("have"))) have.insert(static_cast<uint32_t>(wid));
    AppWindowSwitcher::shared().thumbnailCapture().captureMissingThumbnails(have);
}

// Checks the first word here and leaves the remaining arguments to the chosen function, since each
// accepts different ones. The last return needs no test, as missing is the one name left.
const CommandRegistrar captureCommand("capture", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({key("windows"), key("cancel"), key("shareable"), key("prefetch"), key("hold"),
                                         key("missing")});
    if (sub == key("windows")) return captureWindows(ctx, line);
    if (sub == key("cancel")) return cancelCapture(ctx, line);
    if (sub == key("shareable")) return captureShareable(ctx, line);
    if (sub == key("prefetch")) return capturePrefetch(ctx, line);
    if (sub == key("hold")) return captureHold(ctx, line);
    return captureMissing(ctx, line);
});

// Being a set, it folds repeated numbers together: wids=11,12,11 gives two windows.
std::set<uint32_t> widSet(const ScriptLine& line)
{
    std::set<uint32_t> out;
    for (int64_t wid : line.integerList(key("wids"))) out.insert(static_cast<uint32_t>(wid));
    return out;
}

// The live refresh's operations on the open session, as the window actions and the session call them.
const CommandRegistrar liveCommand("live", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({key("start"), key("stop"), key("pause"), key("freeze"), key("recapture")});
    // Checked before the switcher's shared object is used, and the message names the full
    // subcommand.
    requireStarted(ctx, QStringLiteral("live %1").arg(sub));
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    // freeze and recapture take arguments and so check their own and return; start, pause and stop
    // share the empty check further down.
    if (sub == key("freeze")) {
        line.allowOnly({key("wids"), key("reason")}, {}, 2);
        // The reason is required and has two values, so one comparison is enough to pick the
        // frozen reason below.
        const bool hidden = line.choice(key("reason"), {key("minimized"), key("hidden")}) == key("hidden");
        return s.liveThumbnails().freezeLastFrames(widSet(line), hidden ? SwitcherThumbnailCache::FrozenReason::hidden
                                                       : SwitcherThumbnailCache::FrozenReason::minimized);
    }
    if (sub == key("recapture")) {
        line.allowOnly({key("wids")}, {}, 2);
        return s.thumbnailCapture().recaptureThumbnails(widSet(line));
    }
    line.allowOnly({}, {}, 2);
    if (sub == key("start")) return s.liveThumbnails().startLiveThumbnailRefresh();
    if (sub == key("pause")) return s.liveThumbnails().pauseLiveThumbnailRefresh();
    // Reached only for stop, the one subcommand not handled above.
    s.liveThumbnails().stopLiveThumbnails();
});

const CommandRegistrar videoCommand("video", [](ScenarioContext& ctx, const ScriptLine& line) {
    // Called for its check alone, since update is the single form of this command.
    line.subcommand({key("update")});
    line.allowOnly({}, {}, 2);
    requireStarted(ctx, key("video update"));
    AppWindowSwitcher::shared().liveThumbnails().updateSelectedWindowVideo();
});

// --- dump capture ---

QJsonValue widsJson(const std::map<uint32_t, QUuid>& owners)
{
    // Lists window numbers in ascending order, as the map keeps them. The tokens are left out; a
    // new one for the same window would otherwise make equal states print differently.
    QJsonArray list;
    for (const auto& [wid, token] : owners)
        list.append(qint64(wid));
    return list;
}

QJsonValue taskJson(const dispatch::TaskHandle& task)
{
    // An empty handle, meaning that no task is held, prints null, which is distinct from a
    // finished one.
    if (!task) return QJsonValue();
    // Tested before the finished state, so a task that was cancelled and has since ended still
    // reads as cancelled.
    if (task.isCancelled()) return key("cancelled");
    return task.isFinished() ? key("finished") : key("running");
}

// Prints the capture state by reading snapshots and accessors in turn, without starting or
// changing a capture. Optional figures print as null when they are not available.
const DumpRegistrar captureDump("capture", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    requireStarted(ctx, key("dump capture"));
    // The free count and the waiting priorities come from one snapshot object, so they are printed
    // as taken together; the waiters keep the order in which the snapshot lists them.
    const SwitcherCaptureLimiter::Snapshot limiter = SwitcherCaptureLimiter::shared().snapshot();
    QJsonArray waiters;
    for (TaskPriority p : limiter.waiters)
        waiters.append(dispatch::taskPriorityName(p));
    out.add(key("limiter"), QJsonObject{{key("available"), limiter.available}, {key("waiters"), waiters}});

    const ShareableContentCache::Snapshot cache = ShareableContentCache::shared().snapshot();
    out.add(key("shareableContent"),
            QJsonObject{{key("cached"), cache.cached},
                        {key("age"), cache.age ? QJsonValue(*cache.age) : QJsonValue()},
                        {key("windows"), cache.windows ? QJsonValue(*cache.windows) : QJsonValue()},
                        {key("fetchInFlight"), cache.fetchInFlight},
                        {key("lastForcedFetch"), cache.lastForcedFetch}});

    const AppWindowSwitcher& s = AppWindowSwitcher::shared();
    out.add(key("progressiveCaptureTask"), taskJson(s.thumbnailCapture().tasks().progressive));
    out.add(key("idleCaptureTask"), taskJson(s.thumbnailCapture().tasks().idle));
    out.add(key("qualityUpgradeCaptureTask"), taskJson(s.thumbnailCapture().tasks().qualityUpgrade));
    out.add(key("targetQualityPreloadTask"), taskJson(s.thumbnailCapture().tasks().targetQualityPreload));
    out.add(key("onDemandCaptureTask"), taskJson(s.thumbnailCapture().tasks().onDemand));
    // Printed as a number only, unlike the single tasks above, whose states are shown.
    out.add(key("missingThumbnailCaptureTasks"), qint64(s.thumbnailCapture().tasks().missing.size()));
    QJsonArray preload;
    for (const AXWindowInfo& card : s.thumbnailCapture().pendingPreloadWindows())
        preload.append(qint64(card.windowID));
    out.add(key("pendingTargetQualityPreloadWindows"), preload);
    out.add(key("liveThumbnailRefreshStartDeferred"), s.thumbnailCapture().isLiveThumbnailRefreshStartDeferred());
    out.add(key("thumbnailViewRefreshDeferredForCloseBatch"), s.closeBatch().state().thumbnailViewRefreshDeferredForCloseBatch);
    out.add(key("staticThumbnailCaptureOwners"), widsJson(s.thumbnailCapture().staticOwners()));
    out.add(key("liveThumbnailCaptureOwners"), widsJson(s.thumbnailCapture().liveOwners()));
    // JSON object keys are text, so the window number becomes a string and the value is how many
    // requests wait for it: two waiters on window 11 print as "11":2.
    QJsonObject waiting;
    for (const auto& [wid, list] : s.thumbnailCapture().ownershipWaiters())
        waiting.insert(QString::number(wid), qint64(list.size()));
    out.add(key("thumbnailCaptureOwnershipWaiters"), waiting);
    out.add(key("liveJobs"), s.liveThumbnails().captureJobsInFlight());
});

// --- trace capture ---

// The sink lives with the per-run services; the run's end takes it away before the runner goes.
const StreamRegistrar captureTraceTeardown("capture", [](ScenarioContext&) -> std::function<void()> {
    // Nothing is set up at this point; the returned function does the clearing when it is called.
    // Clearing an already empty sink is harmless, so it need not know whether the trace was on.
    return [] { SwitcherCaptureTrace::shared().setSink(nullptr); };
});

const TraceRegistrar captureTrace("capture", [](ScenarioContext& ctx, bool on) {
    // Turning the trace off removes the sink, and turning it on again installs a new one in its
    // place.
    if (!on) return SwitcherCaptureTrace::shared().setSink(nullptr);
    // The sink holds the context by reference, so it must be removed before the context goes away,
    // even if the script never turns the trace off.
    SwitcherCaptureTrace::shared().setSink([&ctx](const QString& event, const platform::ValueDict& fields) {
        OutputLine out(key("capture"));
        // Trace lines share the capture kind with the results of capture commands; event marks a
        // trace line, while a result carries op.
        out.add(key("event"), event);
        for (const auto& [k, v] : fields)
            out.add(k, valueToJson(v));
        ctx.write(out);
    });
});

} // namespace

} // namespace velmor::scenario
