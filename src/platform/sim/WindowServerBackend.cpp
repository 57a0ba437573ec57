/*
 * Plays the window server on top of the simulated world: it reports Spaces, window lists, tags and
 * pictures, and carries out requests that change what is in front. Each call is described by a
 * Call, and a scripted answer, if there is one, takes the place of the world's. Queries run enter,
 * withWorld and finish themselves, while the requests that answer with a status give desktop.write
 * a delivery that runs mutate. Window lists and the Space and tag lookups share listCache, which
 * holds for a single world revision and is used inside withWorld.
 */
#include "platform/sim/WindowServerBackend.h"

#include "platform/sim/Desktop.h"
#include "platform/sim/WindowRenderer.h"

#include <QtEndian>

#include <algorithm>
#include <unordered_map>

namespace velmor::sim {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;
using namespace windowserver;

namespace {

// The one connection id handed out. Calls that take a cid only record it and do not compare it
// with this, so another value gets the same answer.
constexpr ConnectionID kConnection = 0x5A03;
constexpr Status kProcessNotFound = -600;      // procNotFound
constexpr Status kIllegalArgument = 1001;      // kCGErrorIllegalArgument

QString windowServerService() { return QStringLiteral("windowserver"); }

Value widList(const std::vector<WindowID>& wids)
{
    ValueArray a;
    for (WindowID w : wids) a.emplace_back(w);
    return a;
}

Value spaceList(const std::vector<uint64_t>& spaces)
{
    ValueArray a;
    for (uint64_t s : spaces) a.emplace_back(static_cast<unsigned long long>(s));
    return a;
}

Value spaceDict(const Space& s)
{
    // The id is stored under two keys, so a reader may use either one.
    return ValueDict{{kSpaceID64Key, Value(static_cast<unsigned long long>(s.id))},
                     {QStringLiteral("ManagedSpaceID"), Value(static_cast<unsigned long long>(s.id))},
                     {kSpaceTypeKey, Value(static_cast<long long>(s.type))}};
}

// The pid behind a serial number, when that process runs.
std::optional<int32_t> pidOf(const World& world, ProcessSerialNumber psn)
{
    // The low half of a serial number carries the pid and the high half has to be zero: {0, 501}
    // is pid 501 if that process runs, and {1, 501} is nobody.
    if (psn.highLongOfPSN != 0) return std::nullopt;
    const auto pid = static_cast<int32_t>(psn.lowLongOfPSN);
    return world.liveApp(pid) ? std::optional<int32_t>(pid) : std::nullopt;
}

// Unlike pidOf this does not ask whether the process runs, so a request to one that has quit is
// still recorded under the pid it was meant for.
int32_t pidArg(ProcessSerialNumber psn) { return static_cast<int32_t>(psn.lowLongOfPSN); }

// Whether a window has a list entry at all (a closed one only while it lingers).
bool listed(const Window& w) { return !w.closed || w.linger != Linger::none; }

// The window-list mode an option asks for; faults name it as the call's detail.
QString listMode(uint32_t option)
{
    // An option can hold several of these bits, and the first match in this order names the mode:
    // on-screen-only together with including-window is "onScreenOnly". The bit that excludes
    // desktop elements has no part in the name.
    if (option & kCGWindowListOptionOnScreenAboveWindow) return QStringLiteral("onScreenAboveWindow");
    if (option & kCGWindowListOptionOnScreenBelowWindow) return QStringLiteral("onScreenBelowWindow");
    if (option & kCGWindowListOptionOnScreenOnly) return QStringLiteral("onScreenOnly");
    if (option & kCGWindowListOptionIncludingWindow) return QStringLiteral("includingWindow");
    return QStringLiteral("all");
}

std::optional<ValueArray> arrayAnswer(const FaultAnswer& answer)
{
    // A scripted array counts, even an empty one. Any other answer gives nullopt, which the
    // window-list calls pass on as no answer at all, distinct from an empty list.
    if (answer.kind == FaultAnswer::Kind::value && answer.value.asArray()) return *answer.value.asArray();
    return std::nullopt;
}

Value optionalArray(const std::optional<ValueArray>& a) { return a ? Value(*a) : Value(); }

} // namespace

WindowServerBackend::WindowServerBackend(Desktop& desktop) : desktop(desktop) {}

// Builds the entry a window has in a list. Facts that do not hold are left out and not stored as
// null: the on-screen flag for a window that is off screen, the name without access, the owner's
// name once its app has quit. Readers therefore have to cope with missing keys.
Value WindowServerBackend::windowInfo(const World& world, const Window& w)
{
    // Built in key order with hints, as one list answer builds a thousand of these.
    const App* app = world.liveApp(w.pid);
    const bool onScreen = world.isOnScreen(w);
    // Other apps' window names need screen-capture access.
    const bool named = world.screenRecording || w.pid == world.ownPid;
    ValueDict bounds;
    bounds.emplace_hint(bounds.end(), kCGWindowBoundsHeight, Value(w.frame.height));
    bounds.emplace_hint(bounds.end(), kCGWindowBoundsWidth, Value(w.frame.width));
    bounds.emplace_hint(bounds.end(), kCGWindowBoundsX, Value(w.frame.x));
    bounds.emplace_hint(bounds.end(), kCGWindowBoundsY, Value(w.frame.y));
    ValueDict d;
    d.emplace_hint(d.end(), kCGWindowAlpha, Value(w.alpha));
    d.emplace_hint(d.end(), kCGWindowBounds, Value(std::move(bounds)));
    if (onScreen) d.emplace_hint(d.end(), kCGWindowIsOnscreen, Value(true));
    d.emplace_hint(d.end(), kCGWindowLayer, Value(static_cast<long long>(w.layer)));
    if (named) d.emplace_hint(d.end(), kCGWindowName, Value(w.title));
    d.emplace_hint(d.end(), kCGWindowNumber, Value(w.wid));
    if (app) d.emplace_hint(d.end(), kCGWindowOwnerName, Value(app->name));
    d.emplace_hint(d.end(), kCGWindowOwnerPID, Value(w.pid));
    d.emplace_hint(d.end(), QStringLiteral("kCGWindowSharingState"), Value(1));
    d.emplace_hint(d.end(), QStringLiteral("kCGWindowStoreType"), Value(1));
    // Overrides go in last so that they win over the computed entries. A none value takes its key
    // away, as if the server had not reported it; another value replaces the entry or adds a new
    // one.
    for (const auto& [key, value] : w.infoOverrides) {
        if (value.isNone()) d.erase(key);
        else d[key] = value;
    }
    return d;
}

ConnectionID WindowServerBackend::mainConnectionID()
{
    const Desktop::Call call{windowServerService(), QStringLiteral("mainConnectionID"), {}, std::nullopt, std::nullopt, true};
    // The call still passes through the desktop like the others, but a scripted answer does not
    // alter the id.
    desktop.enter(call);
    desktop.finish(call, [] { return ValueDict{}; }, Value(kConnection));
    return kConnection;
}

Value WindowServerBackend::copyManagedDisplaySpaces(ConnectionID cid)
{
    const Desktop::Call call{windowServerService(), QStringLiteral("copyManagedDisplaySpaces"), {}, std::nullopt, std::nullopt, true};
    Value result;
    if (auto answer = desktop.enter(call)) {
        if (answer->kind == FaultAnswer::Kind::value) result = answer->value;
    } else {
        result = desktop.withWorld([](const World& world) {
            ValueArray displays;
            for (const Display& d : world.displays) {
                ValueArray spaces;
                for (uint64_t id : d.spaces)
                    if (auto it = world.spaces.find(id); it != world.spaces.end()) spaces.push_back(spaceDict(it->second));
                ValueDict display{{kDisplayIdentifierKey, Value(d.uuid)}, {kSpacesKey, Value(std::move(spaces))}};
                // A display whose current Space is not in the world's table gets no current-Space
                // key, just as unknown ids were left out of its list of Spaces above.
                if (auto it = world.spaces.find(d.currentSpace); it != world.spaces.end())
                    display.emplace(kCurrentSpaceKey, spaceDict(it->second));
                displays.emplace_back(std::move(display));
            }
            return Value(std::move(displays));
        });
    }
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("cid"), Value(cid)}}; }, result);
    return result;
}

std::optional<QString> WindowServerBackend::displayUUID(uint32_t displayID)
{
    const Desktop::Call call{windowServerService(), QStringLiteral("displayUUID"), {}, std::nullopt, std::nullopt, true};
    std::optional<QString> result;
    if (auto answer = desktop.enter(call)) {
        if (answer->kind == FaultAnswer::Kind::value) result = answer->value.asString();
    } else {
        result = desktop.withWorld([&](const World& w) -> std::optional<QString> {
            const Display* d = w.display(displayID);
            return d ? std::optional<QString>(d->uuid) : std::nullopt;
        });
    }
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("display"), Value(displayID)}}; },
                   result ? Value(*result) : Value());
    return result;
}

SpaceID WindowServerBackend::managedDisplayGetCurrentSpace(ConnectionID cid, const QString& uuid)
{
    const Desktop::Call call{windowServerService(), QStringLiteral("managedDisplayGetCurrentSpace"), {}, std::nullopt, std::nullopt, true};
    // 0 stands for no Space. It is the answer for an unknown display uuid and for a scripted
    // answer that is not a value readable as an unsigned number.
    SpaceID result = 0;
    if (auto answer = desktop.enter(call)) {
        if (answer->kind == FaultAnswer::Kind::value) result = answer->value.asUInt64().value_or(0);
    } else {
        result = desktop.withWorld([&](const World& w) -> SpaceID {
            for (const Display& d : w.displays)
                if (d.uuid == uuid) return d.currentSpace;
            return 0;
        });
    }
    desktop.finish(
        call, [&] { return ValueDict{{QStringLiteral("cid"), Value(cid)}, {QStringLiteral("uuid"), Value(uuid)}}; },
        Value(static_cast<unsigned long long>(result)));
    return result;
}

Value WindowServerBackend::copySpacesForWindows(ConnectionID cid, int32_t mask, const std::vector<WindowID>& wids)
{
    // The call names a window only when exactly one is asked about; a batch, or an empty list,
    // carries none.
    const Desktop::Call call{windowServerService(), QStringLiteral("copySpacesForWindows"), {}, std::nullopt,
                             wids.size() == 1 ? std::optional<uint32_t>(wids.front()) : std::nullopt, true};
    Value result;
    if (auto answer = desktop.enter(call)) {
        if (answer->kind == FaultAnswer::Kind::value) result = answer->value;
    } else {
        result = desktop.withWorld([&](const World& world) {
            // The reference points into listCache, so it must not be kept beyond this lambda: the
            // next change of revision clears what it refers to.
            const auto& index = listedWindows(world);
            auto spacesOf = [&](WindowID wid) {
                auto it = index.find(wid);
                // A window that is gone or unlisted gets an empty array and not null. This keeps a
                // batch in step with wids: for [5, 9] with 5 gone, the answer is an empty list
                // followed by the Spaces of 9.
                return it != index.end() ? it->second.spaces : Value(ValueArray{});
            };
            // The shape depends on how many windows were asked about. For windows on Space 3, one
            // window answers [3], while two answer [[3], [3]]. The mask is recorded but does not
            // narrow the result.
            if (wids.size() == 1) return spacesOf(wids.front());
            ValueArray perWindow;
            perWindow.reserve(wids.size());
            for (WindowID wid : wids) perWindow.push_back(spacesOf(wid));
            return Value(std::move(perWindow));
        });
    }
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("cid"), Value(cid)}, {QStringLiteral("mask"), Value(mask)},
                             {QStringLiteral("wids"), widList(wids)}};
        },
        result);
    return result;
}

std::vector<WindowTags> WindowServerBackend::queryWindows(ConnectionID cid, const std::vector<WindowID>& wids,
                                                          uint32_t options)
{
    const Desktop::Call call{windowServerService(), QStringLiteral("windowQuery"), {}, std::nullopt,
                             wids.size() == 1 ? std::optional<uint32_t>(wids.front()) : std::nullopt, true};
    std::vector<WindowTags> result;
    if (auto answer = desktop.enter(call)) {
        // A scripted answer: [{"wid": …, "tags": …}, …], which may omit or repeat windows.
        if (auto entries = arrayAnswer(*answer)) {
            // Entries without a readable wid are skipped, and missing tags count as 0.
            for (const Value& e : *entries)
                if (auto wid = e["wid"].asUInt32()) result.push_back({*wid, e["tags"].asUInt64().value_or(0)});
        }
    } else {
        result = desktop.withWorld([&](const World& world) {
            const auto& index = listedWindows(world);
            // Each window is reported once, where it was first asked.
            std::vector<std::pair<WindowID, size_t>> order;
            order.reserve(wids.size());
            for (size_t i = 0; i < wids.size(); ++i) order.emplace_back(wids[i], i);
            // Sorting pairs of id and position brings repeated ids together, the earliest position
            // first, so the head of each run marks where an id was first asked. For [7, 3, 7] the
            // pairs become (3,1), (7,0), (7,2); positions 1 and 0 are marked, and the answer lists
            // 7, then 3. This avoids comparing every id with every other in a long list.
            std::sort(order.begin(), order.end());
            std::vector<char> first(wids.size(), 0);
            for (size_t i = 0; i < order.size(); ++i)
                if (i == 0 || order[i].first != order[i - 1].first) first[order[i].second] = 1;
            std::vector<WindowTags> out;
            out.reserve(wids.size());
            for (size_t i = 0; i < wids.size(); ++i) {
                if (!first[i]) continue;
                // Windows missing from the index are left out, so the answer can be shorter than
                // wids and has to be matched by wid, not by position. The options do not affect
                // it.
                if (auto it = index.find(wids[i]); it != index.end()) out.push_back({wids[i], it->second.tags});
            }
            return out;
        });
    }
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("cid"), Value(cid)}, {QStringLiteral("wids"), widList(wids)},
                             {QStringLiteral("options"), Value(options)}};
        },
        [&] {
            ValueArray a;
            for (const WindowTags& t : result)
                a.emplace_back(ValueDict{{QStringLiteral("wid"), Value(t.wid)},
                                         {QStringLiteral("tags"), Value(static_cast<unsigned long long>(t.tags))}});
            return Value(std::move(a));
        }());
    return result;
}

Status WindowServerBackend::spaceSetFrontPSN(ConnectionID cid, SpaceID space, ProcessSerialNumber psn)
{
    const Desktop::Call call{windowServerService(), QStringLiteral("spaceSetFrontPSN"), {}, pidArg(psn), std::nullopt, false};
    return desktop.write(
        call,
        [&] {
            return desktop.mutate([&](World& world, Effects&) -> Status {
                // The process is checked before the Space, so when both are unknown the answer is
                // kProcessNotFound.
                auto pid = pidOf(world, psn);
                if (!pid) return kProcessNotFound;
                auto it = world.spaces.find(space);
                if (it == world.spaces.end()) return kIllegalArgument;
                // This only notes the pid on the Space; it neither activates the app nor switches
                // Spaces. spaceFronts reads the note while the Space is not the current one.
                it->second.pinnedPid = *pid;
                return 0;
            });
        },
        [&] {
            return ValueDict{{QStringLiteral("cid"), Value(cid)},
                             {QStringLiteral("space"), Value(static_cast<unsigned long long>(space))},
                             {QStringLiteral("pid"), Value(pidArg(psn))}};
        });
}

Status WindowServerBackend::setFrontProcessWithOptions(ProcessSerialNumber psn, WindowID wid, uint32_t options)
{
    // A wid of 0 means that no particular window is asked for, so the call then names none.
    const Desktop::Call call{windowServerService(), QStringLiteral("setFrontProcessWithOptions"), {}, pidArg(psn),
                             wid ? std::optional<uint32_t>(wid) : std::nullopt, false};
    return desktop.write(
        call,
        [&] {
            return desktop.mutate([&](World& world, Effects& fx) -> Status {
                auto pid = pidOf(world, psn);
                if (!pid) return kProcessNotFound;
                // An app that ignores activation stays behind; the call still answers 0.
                const AppBehaviour behaviour = world.liveApp(*pid)->behaviour;
                // The activation can take effect later, so it captures the pid and wid by value
                // and looks the window up again when it runs. By then the window may have closed;
                // it is raised only if it is still open and belongs to this process.
                world.apply(behaviour.activate, behaviour.lateDelay, fx, [pid = *pid, wid](World& x, Effects& f) {
                    x.activate(pid, f);
                    if (const Window* w = x.window(wid); w && w->pid == pid && !w->closed) x.raise(wid);
                });
                // Returning here keeps an app that ignores activation from pulling the display to
                // another Space.
                if (behaviour.activate == Honour::ignored) return 0;
                // A window on a hidden Space: its display switches once the animation is over (a
                // negative delay: never).
                const Window* w = world.window(wid);
                // A minimized window, or one of another process, causes no switch. The check for
                // an empty list of Spaces also protects the front() below, which needs at least
                // one element.
                if (w && w->pid == *pid && !w->closed && !w->minimized && !w->spaces.empty() &&
                    !world.isOnCurrentSpace(*w) && world.spaceSwitchDelay >= 0) {
                    // A window on several Spaces leads to the first of them: with [4, 6] and
                    // neither current, the display goes to 4. The id is copied because the switch
                    // runs after this lambda has ended.
                    const uint64_t target = w->spaces.front();
                    fx.after(world.spaceSwitchDelay, [target](World& x, Effects& f) { x.switchSpace(target, f); });
                }
                return 0;
            });
        },
        [&] {
            return ValueDict{{QStringLiteral("pid"), Value(pidArg(psn))}, {QStringLiteral("wid"), Value(wid)},
                             {QStringLiteral("options"), Value(options)}};
        });
}

Status WindowServerBackend::postEventRecordTo(ProcessSerialNumber psn, const QByteArray& record)
{
    // The window id is read as four little-endian bytes, so 2a 01 00 00 is window 298. The size
    // check keeps the read inside the record; one that is too short gives 0, which counts as no
    // window.
    const WindowID wid = record.size() >= kEventRecordWindowOffset + 4
                             ? qFromLittleEndian<uint32_t>(record.constData() + kEventRecordWindowOffset)
                             : 0;
    const Desktop::Call call{windowServerService(), QStringLiteral("postEventRecordTo"), {}, pidArg(psn),
                             wid ? std::optional<uint32_t>(wid) : std::nullopt, false};
    return desktop.write(
        call,
        [&] {
            return desktop.mutate([&](World& world, Effects&) -> Status {
                auto pid = pidOf(world, psn);
                if (!pid) return kProcessNotFound;
                // The key-window record makes its window key within the app.
                const Window* w = world.window(wid);
                // A record of another size, or one that names a closed or foreign window, changes
                // nothing yet still answers 0, since the process was there to receive it.
                if (record.size() == kEventRecordSize && w && w->pid == *pid && !w->closed) world.raiseWithinApp(wid);
                return 0;
            });
        },
        [&] {
            return ValueDict{{QStringLiteral("pid"), Value(pidArg(psn))}, {QStringLiteral("wid"), Value(wid)},
                             {QStringLiteral("bytes"), Value(QString::fromLatin1(record.toHex()))}};
        });
}

std::optional<std::vector<QImage>> WindowServerBackend::hwCaptureWindowList(ConnectionID cid,
                                                                            const std::vector<WindowID>& wids,
                                                                            uint32_t options)
{
    // Only the first window of the list names the call, however many are captured.
    const Desktop::Call call{windowServerService(), QStringLiteral("hwCaptureWindowList"), {}, std::nullopt,
                             wids.empty() ? std::nullopt : std::optional<uint32_t>(wids.front()), false};
    std::optional<std::vector<QImage>> result;
    bool transparent = false;
    auto answer = desktop.enter(call);
    if (answer) {
        // none: no answer; an empty array: no images; the value "transparent": fully transparent images.
        if (answer->kind == FaultAnswer::Kind::value) {
            if (answer->value.asString() == QStringLiteral("transparent")) transparent = true;
            else result = std::vector<QImage>{};
        }
    }
    // The "transparent" answer shares this path because its blank images still need the windows'
    // real sizes.
    if (!answer || transparent) {
        struct Shot {
            WindowID wid;
            QSize pixels;
            WindowRenderer::Options look;
        };
        // Sizes and looks are copied out first and the drawing happens after withWorld has
        // returned, so no pointer into the world is in use while images are painted.
        const std::vector<Shot> shots = desktop.withWorld([&](const World& world) {
            std::vector<Shot> out;
            for (WindowID wid : wids) {
                const Window* w = world.window(wid);
                // A skipped window leaves no gap, so there can be fewer images than wids, and a
                // position in the result need not match the one in the request. A closed window is
                // still captured while it lingers.
                if (!w || !listed(*w)) continue;
                const Display* d = world.displayOfWindow(*w);
                // Window sizes are scaled to the pixels of the window's display, or taken as they
                // are when it is on none. Fractions are cut off: a width of 101 at scale 1.5 gives
                // 151 pixels. The lower bound of 1 gives an empty window a picture too.
                const double scale = d ? d->scale : 1;
                out.push_back({wid, QSize(std::max(1, int(w->frame.width * scale)), std::max(1, int(w->frame.height * scale))),
                               {.transparentMargin = w->captureLook.renderMargin,
                                .transparent = w->captureLook.renderTransparent,
                                .variant = w->captureLook.renderVariant}});
            }
            return out;
        });
        if (!shots.empty()) {
            result.emplace();
            for (const Shot& s : shots)
                result->push_back(WindowRenderer::render(
                    s.wid, s.pixels,
                    {.transparentMargin = s.look.transparentMargin,
                     .transparent = transparent || s.look.transparent,
                     .variant = s.look.variant}));
        }
    }
    // Callers see no images and no answer as the same thing: an empty list becomes nullopt and is
    // recorded as a count of 0.
    if (result && result->empty()) result.reset();
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("cid"), Value(cid)}, {QStringLiteral("wids"), widList(wids)},
                             {QStringLiteral("options"), Value(options)}};
        },
        Value(result ? static_cast<long long>(result->size()) : 0LL));
    return result;
}

ProcessResult WindowServerBackend::getProcessForPID(int32_t pid)
{
    const Desktop::Call call{windowServerService(), QStringLiteral("getProcessForPID"), {}, pid, std::nullopt, true};
    ProcessResult result;
    if (auto answer = desktop.enter(call)) {
        // A scripted status is passed on with a default serial number; any other kind of answer
        // counts as a process that is not running.
        result = {answer->kind == FaultAnswer::Kind::status ? answer->status : kProcessNotFound, {}};
    } else {
        const bool running = desktop.withWorld([&](const World& w) { return w.liveApp(pid) != nullptr; });
        result = running ? ProcessResult{0, psnOf(pid)} : ProcessResult{kProcessNotFound, {}};
    }
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("pid"), Value(pid)}}; }, Value(result.status));
    return result;
}

// Empties the cached lists and the window index once the world's revision differs from the one
// they were made for. listedWindows and cachedList call this before they touch listCache, and a
// new user of the cache has to do the same or it may answer from an earlier state of the world.
void WindowServerBackend::validateCache(const World& world) const
{
    if (listCache.revision == world.revision) return;
    listCache.lists.clear();
    listCache.listed.reset();
    listCache.revision = world.revision;
}

// Gives an index from wid to the Space list and tags of each listed window, made on first use in a
// revision. Batch queries then cost one lookup per window and not a walk over the whole world. The
// reference holds only until the cache is next emptied.
const std::unordered_map<WindowID, WindowServerBackend::ListedWindow>&
WindowServerBackend::listedWindows(const World& world) const
{
    validateCache(world);
    if (!listCache.listed) {
        auto& index = listCache.listed.emplace();
        index.reserve(world.windows.size());
        for (const Window& w : world.windows)
            if (listed(w)) index.emplace(w.wid, ListedWindow{spaceList(w.spaces), world.tags(w)});
    }
    return *listCache.listed;
}

// Gives the window list for an option and a reference window, built at most once per revision. The
// key is the exact pair, so two options that select the same windows are still stored apart. As
// with listedWindows, the reference must not outlive the access to the world.
const ValueArray& WindowServerBackend::cachedList(const World& world, uint32_t option, WindowID relativeTo) const
{
    validateCache(world);
    // try_emplace either finds the finished list or puts in an empty one, which the lambda below
    // then fills. An empty list is a valid cached answer too, so the inserted flag decides and not
    // the size.
    auto [cached, inserted] = listCache.lists.try_emplace({option, relativeTo});
    if (!inserted) return cached->second;
    cached->second = [&] {
        ValueArray out;
        const bool onScreenOnly = option & (kCGWindowListOptionOnScreenOnly | kCGWindowListOptionOnScreenAboveWindow |
                                            kCGWindowListOptionOnScreenBelowWindow);
        const bool excludeDesktop = option & kCGWindowListExcludeDesktopElements;
        // Including-window means a single-window query only when no on-screen bit is set. Combined
        // with above or below, it adds the reference window to the walk further down.
        if ((option & kCGWindowListOptionIncludingWindow) && !onScreenOnly) {
            // The single-window query: [its entry] or [] when it is gone or unlisted.
            const Window* w = world.window(relativeTo);
            // A closed window that lingers needs answersSingleQuery as well, so it can still
            // appear in the full list while a query for it alone gives [].
            if (w && (!w->closed || (w->linger != Linger::none && w->answersSingleQuery)))
                out.push_back(windowInfo(world, *w));
            return out;
        }
        const bool above = option & kCGWindowListOptionOnScreenAboveWindow;
        const bool below = option & kCGWindowListOptionOnScreenBelowWindow;
        // True while the walk, which goes from front to back, has not yet reached the reference
        // window. With 5, 8, 3 all on screen and relativeTo 8, "above" gives 5 and "below" gives
        // 3; the including bit adds 8 to either.
        bool beforeRelative = relativeTo != 0;
        for (const Window& w : world.windows) {
            const bool isRelative = w.wid == relativeTo;
            // Cleared ahead of the filters, so that a reference window which is itself unlisted or
            // off screen still divides the list at its place.
            if (isRelative) beforeRelative = false;
            if (!listed(w)) continue;
            if (excludeDesktop && w.layer < 0) continue;
            if (onScreenOnly && !world.isOnScreen(w)) continue;
            // With relativeTo 0 the position is not tested, and above or below gives all on-screen
            // windows. A reference window the world does not have never clears beforeRelative, so
            // "above" then gives the whole on-screen list and "below" nothing. If both bits are
            // set, above decides.
            if (relativeTo != 0 && (above || below)) {
                const bool include = isRelative ? (option & kCGWindowListOptionIncludingWindow) != 0
                                                : (above ? beforeRelative : !beforeRelative);
                if (!include) continue;
            }
            out.push_back(windowInfo(world, w));
        }
        return out;
    }();
    return cached->second;
}

std::optional<ValueArray> WindowServerBackend::copyWindowInfo(uint32_t option, WindowID relativeTo)
{
    const Desktop::Call call{windowServerService(), QStringLiteral("copyWindowInfo"), listMode(option), std::nullopt,
                             relativeTo ? std::optional<uint32_t>(relativeTo) : std::nullopt, true};
    std::optional<ValueArray> result;
    if (auto answer = desktop.enter(call)) {
        result = arrayAnswer(*answer);
    } else {
        // The lambda returns by value, so the caller gets its own copy of the cached list, which
        // stays valid when a later revision empties the cache.
        result = desktop.withWorld([&](const World& world) { return cachedList(world, option, relativeTo); });
    }
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("option"), Value(option)}, {QStringLiteral("relativeTo"), Value(relativeTo)}};
        },
        optionalArray(result));
    return result;
}

std::optional<ValueArray> WindowServerBackend::createDescriptionFromArray(const std::vector<WindowID>& wids)
{
    const Desktop::Call call{windowServerService(), QStringLiteral("createDescriptionFromArray"), {}, std::nullopt,
                             wids.size() == 1 ? std::optional<uint32_t>(wids.front()) : std::nullopt, true};
    std::optional<ValueArray> result;
    if (auto answer = desktop.enter(call)) {
        result = arrayAnswer(*answer);
    } else {
        result = desktop.withWorld([&](const World& world) {
            ValueArray out;
            // Entries follow the order of wids, and a repeated id gives a repeated entry. A closed
            // window is left out even while it lingers, so copyWindowInfo may list a window that
            // has no description here. These entries are built on each call and not cached.
            for (WindowID wid : wids)
                if (const Window* w = world.window(wid); w && !w->closed) out.push_back(windowInfo(world, *w));
            return out;
        });
    }
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("wids"), widList(wids)}}; }, optionalArray(result));
    return result;
}

} // namespace velmor::sim
