// The inventory builder: which of an app's windows exist but are not on screen. The window server
// lists many surfaces a user cannot switch to (leftovers of closed windows, hide placeholders,
// transition shells, tiny helpers); the builder keeps the app's layer-0 off-screen surfaces and
// drops what the registrations, the elements and the verdicts say is not a live standard window.
// What it cannot decide yet it reports as unresolved instead of guessing.

#include "inventory/SkyLight.h"

#include "inventory/SkyLightState.h"
#include "platform/ax/Accessibility.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"

#include <algorithm>
#include <cmath>

namespace velmor {

using platform::Value;
using platform::ValueArray;
namespace ws = windowserver;
using Liveness = SkyLight::WindowLiveness;
using WidSet = std::set<uint32_t>;

double windowBoundsValue(const Value& entry, const QString& key)
{
    return entry[ws::kCGWindowBounds][key].asDouble().value_or(0);
}

namespace {

const QString kPlaceholderBundle = QStringLiteral("com.tencent.xinwechat");
constexpr double kMinimumHeight = 150;     // below: a small surface, unless registered
constexpr double kSpacelessMinWidth = 400; // a Spaceless surface worth asking about
constexpr double kPlaceholderWidth = 280;
constexpr double kPlaceholderHeight = 380;
constexpr double kPlaceholderTolerance = 2.0;
constexpr double kPlaceholderPeerMinimum = 400;

// The window-server facts one build works from.
struct Facts {
    const ValueArray* entries = nullptr;
    const std::set<uint32_t>* onScreen = nullptr;
    const std::set<uint64_t>* visibleSpaces = nullptr;
    const std::set<uint64_t>* normalDesktops = nullptr;
};

struct MatchedSurface {
    const Value* entry;
    uint32_t wid;
    std::vector<uint64_t> spaces; // in the window server's order
};

// The list kept from a read begun after `askedAt`, if there is one.
std::shared_ptr<const SkyLight::WindowListFacts> keptWindowListFacts(SkyLightState& s, uint64_t askedAt)
{
    std::lock_guard kept(s.lastWindowListMutex);
    if (s.lastWindowList && s.lastWindowListRead > askedAt) return s.lastWindowList;
    return nullptr;
}

// The window list, the on-screen windows and the Spaces, read on the CGS queue by the first build
// that needs a read begun after `askedAt` (or ahead of the builds asked for together) and kept for
// the builds that come after it; none when the window server answered nothing usable (not kept:
// the next build asks again). A build that finds the read it needs already kept takes it without
// waiting for the CGS queue, where the builds of every app would otherwise wait in line, a thread
// each, for a list read once.
std::shared_ptr<const SkyLight::WindowListFacts> windowListFacts(uint64_t askedAt)
{
    if (auto kept = keptWindowListFacts(SkyLight::state(), askedAt)) return kept;
    return SkyLight::onCGSQueue([askedAt] { return SkyLight::readWindowListFacts(askedAt); });
}

SkyLight::SpaceCandidate candidateOf(uint32_t wid, const Value& entry, std::vector<uint64_t> spaces,
                                     const std::set<uint64_t>& normalDesktops)
{
    const bool onNormalDesktop =
        std::any_of(spaces.begin(), spaces.end(), [&](uint64_t space) { return normalDesktops.count(space) > 0; });
    std::sort(spaces.begin(), spaces.end());
    return {{wid, entry[ws::kCGWindowName].asString().value_or(QString()), entry, std::nullopt},
            {std::move(spaces)},
            onNormalDesktop};
}

WidSet widsOf(const std::vector<SkyLight::SpaceCandidate>& candidates)
{
    WidSet out;
    for (const auto& c : candidates) out.insert(c.window.windowID);
    return out;
}

// Too small to be a window a user switches to: no readable bounds, or under 150 points tall.
bool isSmallSurface(const Value& entry)
{
    const platform::ValueDict* dict = entry.asDict();
    if (!dict || dict->empty()) return true;
    const platform::ValueDict* bounds = entry[ws::kCGWindowBounds].asDict();
    if (!bounds) return true;
    for (const auto& [key, value] : *bounds)
        if (!value.isNumber()) return true;
    const std::optional<double> height = entry[ws::kCGWindowBounds][ws::kCGWindowBoundsHeight].asDouble();
    return !height || *height < kMinimumHeight;
}

bool sharesSpace(const SkyLight::SurfaceFingerprint& a, const std::set<uint64_t>& spaces)
{
    return std::any_of(a.spaces.begin(), a.spaces.end(), [&](uint64_t s) { return spaces.count(s) > 0; });
}

// The placeholder an app draws in place of a hidden window: about 280×380, titled like a real
// window of at least 400×400 on the same Space.
bool isHidePlaceholder(const SkyLight::SpaceCandidate& c, const std::vector<SkyLight::SpaceCandidate>& normals,
                       const WidSet& registered, const WidSet& elementWindows)
{
    const uint32_t wid = c.window.windowID;
    if (registered.count(wid) || elementWindows.count(wid)) return false;
    const Value& entry = c.window.cgWindowInfo;
    if (std::fabs(windowBoundsValue(entry, ws::kCGWindowBoundsWidth) - kPlaceholderWidth) > kPlaceholderTolerance ||
        std::fabs(windowBoundsValue(entry, ws::kCGWindowBoundsHeight) - kPlaceholderHeight) > kPlaceholderTolerance)
        return false;
    const std::set<uint64_t> spaces(c.fingerprint.spaces.begin(), c.fingerprint.spaces.end());
    return std::any_of(normals.begin(), normals.end(), [&](const SkyLight::SpaceCandidate& peer) {
        return peer.window.windowID != wid && peer.window.title == c.window.title && sharesSpace(peer.fingerprint, spaces) &&
               windowBoundsValue(peer.window.cgWindowInfo, ws::kCGWindowBoundsWidth) >= kPlaceholderPeerMinimum &&
               windowBoundsValue(peer.window.cgWindowInfo, ws::kCGWindowBoundsHeight) >= kPlaceholderPeerMinimum;
    });
}

void logWids(const QString& text, int32_t pid, const WidSet& wids)
{
    if (wids.empty()) return;
    appLog(QStringLiteral("[SkyLight] %1 pid=%2 wids=%3").arg(text).arg(pid).arg(SkyLight::widList(wids)));
}

SkyLight::OtherSpaceInventory nonAuthoritative() { return {}; }

} // namespace

std::set<uint32_t> SkyLight::ghostSurfaces(int32_t pid, const std::vector<SpaceCandidate>& candidates, double now)
{
    SkyLightState& s = state();
    auto held = s.assumeHeld();
    const auto registered = s.registeredWindows.find(pid);
    const auto firstSeen = s.surfaceFirstSeen.find(pid);
    WidSet ghosts;
    for (const SpaceCandidate& c : candidates) {
        const uint32_t wid = c.window.windowID;
        if (registered != s.registeredWindows.end() && registered->second.count(wid)) continue;
        if (firstSeen == s.surfaceFirstSeen.end()) continue;
        auto seen = firstSeen->second.find(wid);
        if (seen != firstSeen->second.end() && now - seen->second >= kGhostSurfaceAge) ghosts.insert(wid);
    }
    return ghosts;
}

bool SkyLight::isRetryableUnresolved(const SpaceCandidate& candidate, const std::set<uint32_t>& ghosts, int32_t pid,
                                     double now)
{
    SkyLightState& s = state();
    auto held = s.assumeHeld();
    const uint32_t wid = candidate.window.windowID;
    if (ghosts.count(wid)) return false;
    auto scan = s.pidScanStates.find(pid);
    if (scan == s.pidScanStates.end()) return true;
    auto record = scan->second.failures.find(wid);
    return record == scan->second.failures.end() || record->second.attempts < kMaxSweepAttempts ||
           now - record->second.lastAttemptAt >= kFailedScanRest;
}

uint64_t SkyLight::windowListReads() { return state().windowListReads.load(); }

std::shared_ptr<const SkyLight::WindowListFacts> SkyLight::readWindowListFacts(uint64_t askedAt,
                                                                               const std::set<int32_t>& spacesOf)
{
    SkyLightState& s = state();
    if (auto kept = keptWindowListFacts(s, askedAt)) return kept;
    const uint64_t read = ++s.windowListReads;
    std::optional<ValueArray> all = ws::copyWindowInfo(ws::kCGWindowListOptionAll, ws::kCGNullWindowID);
    if (!all || !std::all_of(all->begin(), all->end(), [](const Value& v) { return v.asDict() != nullptr; }))
        return nullptr;
    auto facts = std::make_shared<WindowListFacts>();
    facts->entries = std::move(*all);
    facts->onScreen = onScreenWindowIDs();
    const Value displays = ws::copyManagedDisplaySpaces(mainConnection());
    const std::vector<uint64_t> current = currentSpaceIDs(displays);
    facts->visibleSpaces.insert(current.begin(), current.end());
    facts->normalDesktops = normalDesktopSpaces(displays);
    if (!spacesOf.empty()) {
        for (const Value& entry : facts->entries) {
            const std::optional<int32_t> owner = entry[ws::kCGWindowOwnerPID].asInt32();
            if (!owner || !spacesOf.count(*owner) || entry[ws::kCGWindowLayer].asInt64() != 0) continue;
            if (const std::optional<uint32_t> wid = entry[ws::kCGWindowNumber].asUInt32())
                facts->spacesByWid.try_emplace(*wid, spacesForWindow(*wid));
        }
    }
    std::lock_guard kept(s.lastWindowListMutex);
    s.lastWindowList = facts;
    s.lastWindowListRead = read;
    return facts;
}

SkyLight::OtherSpaceInventory SkyLight::buildInventory(int32_t pid, uint64_t generation, bool scanUnresolved,
                                                       const GlobalWindowSnapshot* snapshot,
                                                       std::optional<uint64_t> askedAt)
{
    SkyLightState& s = state();
    // 1. A build for an outdated view of the app is no information.
    if (repairGeneration(pid) != generation) return nonAuthoritative();

    // 2. The facts: from the snapshot, or from a window list read on the CGS queue after the build
    // was asked for.
    Facts facts;
    std::shared_ptr<const WindowListFacts> own;
    if (snapshot) {
        facts = {&snapshot->allInfos, &snapshot->onScreenIDs, &snapshot->visibleSpaces, &snapshot->normalDesktopSpaces};
    } else {
        own = windowListFacts(askedAt.value_or(windowListReads()));
        if (!own) {
            appLog(QStringLiteral("[SkyLight] CGS 窗口快照失败 pid=%1，返回非权威库存").arg(pid));
            return nonAuthoritative();
        }
        facts = {&own->entries, &own->onScreen, &own->visibleSpaces, &own->normalDesktops};
    }
    const std::set<uint32_t>& onScreen = *facts.onScreen;
    // The entries read below: a snapshot's index picks out the app's own, so a build does not walk
    // every app's windows; a list read for this build alone is read whole.
    ValueArray indexedEntries;
    if (snapshot) indexedEntries = snapshot->entriesOf(pid);
    const ValueArray& entries = snapshot ? indexedEntries : *facts.entries;

    // 3. The app's layer-0 surfaces, with their Spaces; Spaceless ones only from a snapshot.
    std::vector<MatchedSurface> matched;
    std::vector<SpaceCandidate> spaceless;
    static const std::vector<uint64_t> noSpaces;
    for (const Value& entry : entries) {
        if (entry[ws::kCGWindowOwnerPID].asInt32() != pid || entry[ws::kCGWindowLayer].asInt64() != 0) continue;
        const std::optional<uint32_t> wid = entry[ws::kCGWindowNumber].asUInt32();
        if (!wid) continue;
        std::vector<uint64_t> spaces;
        if (snapshot) {
            auto it = snapshot->spacesByWid.find(*wid);
            if (it != snapshot->spacesByWid.end()) spaces = it->second;
        } else if (auto read = own->spacesByWid.find(*wid); read != own->spacesByWid.end()) {
            spaces = read->second;
        } else {
            spaces = spacesForWindow(*wid);
        }
        if (!spaces.empty()) {
            matched.push_back({&entry, *wid, std::move(spaces)});
            continue;
        }
        if (!snapshot || onScreen.count(*wid)) continue;
        const Value& bounds = entry[ws::kCGWindowBounds];
        if (!bounds.asDict()) continue;
        const std::optional<double> width = bounds[ws::kCGWindowBoundsWidth].asDouble();
        const std::optional<double> height = bounds[ws::kCGWindowBoundsHeight].asDouble();
        if (width && height && *width >= kSpacelessMinWidth && *height >= kMinimumHeight)
            spaceless.push_back(candidateOf(*wid, entry, {}, {}));
    }

    // 4. Matched windows, their tags, and one time for the whole build.
    WidSet matchedWindows;
    std::vector<uint32_t> matchedList;
    matchedList.reserve(matched.size());
    for (const MatchedSurface& m : matched) {
        matchedWindows.insert(m.wid);
        matchedList.push_back(m.wid);
    }
    TagMap ownTags;
    if (!snapshot) ownTags = windowTags(matchedList);
    const TagMap& tags = snapshot ? snapshot->tagsByWid : ownTags;
    const double now = dispatch::uptime();

    // 5. First sight of each surface, kept while it is matched build after build.
    // Read at most once for the build, where first needed: each read lists the app's windows.
    std::optional<bool> appHiddenRead;
    auto appHidden = [&] {
        if (!appHiddenRead) appHiddenRead = isAppHidden(pid);
        return *appHiddenRead;
    };
    const bool hidden = snapshot && appHidden();
    std::vector<SpaceCandidate> candidates;
    {
        auto guard = s.guard();
        auto repair = s.repairGenerations.find(pid);
        if ((repair == s.repairGenerations.end() ? 0 : repair->second) == generation) {
            SkyLightState::WidTimes& firstSeen = s.surfaceFirstSeen[pid];
            std::erase_if(firstSeen, [&](const auto& e) { return !matchedWindows.count(e.first); });
            for (uint32_t wid : matchedWindows) firstSeen.try_emplace(wid, now);
        }

        // 6. Candidates: off screen, not on a visible Space (unless ordered out or hidden, which a
        // snapshot can tell), and not being closed.
        for (MatchedSurface& m : matched) {
            if (onScreen.count(m.wid)) continue;
            const bool visible = std::any_of(m.spaces.begin(), m.spaces.end(),
                                             [&](uint64_t space) { return facts.visibleSpaces->count(space) > 0; });
            auto tag = tags.find(m.wid);
            const bool orderedOut = tag != tags.end() && (tag->second & ws::kWindowTagOrderedOut);
            if (snapshot ? (visible && !orderedOut && !hidden) : visible) continue;
            if (isBlacklisted(pid, m.wid)) continue;
            candidates.push_back(candidateOf(m.wid, *m.entry, std::move(m.spaces), *facts.normalDesktops));
        }

        // 7. Nothing off screen: the app's brute-force records are of no use any more.
        if (candidates.empty() && spaceless.empty()) {
            s.pidScanStates.erase(pid);
            OtherSpaceInventory empty;
            empty.isAuthoritative = true;
            return empty;
        }
    }

    // 8. Ordinary desktops and special Spaces.
    std::vector<SpaceCandidate> normals;
    std::vector<SpaceCandidate> specials;
    for (const SpaceCandidate& c : candidates) (c.onNormalDesktop ? normals : specials).push_back(c);

    // 9. The app's published elements, once for every candidate.
    WidSet wanted = widsOf(candidates);
    for (const SpaceCandidate& c : spaceless) wanted.insert(c.window.windowID);
    const ElementMap elements = enumerateWindowElements(pid, wanted);
    registerResolvedElements(pid, generation, elements);

    // 10. Spaceless windows the app publishes (minimized ones, typically).
    std::vector<OtherSpaceWindow> axOnly;
    for (const SpaceCandidate& c : spaceless) {
        auto element = elements.find(c.window.windowID);
        if (element == elements.end()) continue;
        const std::optional<bool> minimized = ax::copyAttribute(element->second, ax::kAXMinimizedAttribute).value.asBool();
        OtherSpaceWindow window = c.window;
        window.axMinimized = minimized;
        axOnly.push_back(std::move(window));
        appLog(QStringLiteral("[SkyLight] axOnly 无 Space 窗 AX 记名收录 pid=%1 wid=%2 axMinimized=%3")
                   .arg(pid)
                   .arg(c.window.windowID)
                   .arg(minimized ? (*minimized ? QStringLiteral("true") : QStringLiteral("false"))
                                  : QStringLiteral("读不到")));
    }

    // 11. Special-Space windows: standard ones confirmed, others rejected, the rest unresolved.
    WidSet confirmed;
    WidSet rejected;
    std::vector<SpaceCandidate> unresolved;
    auto judge = [&](const std::vector<SpaceCandidate>& list) {
        for (const SpaceCandidate& c : list) {
            switch (specialSpaceWindowVerdict(pid, c.window.windowID)) {
            case Liveness::alive: confirmed.insert(c.window.windowID); break;
            case Liveness::dead: rejected.insert(c.window.windowID); break;
            case Liveness::unknown: unresolved.push_back(c); break;
            }
        }
    };
    judge(specials);

    // 12. In the background, a brute force for the unresolved ones, then judged again.
    if (scanUnresolved && !unresolved.empty()) {
        registerResolvedElements(pid, generation, bruteForceResolve(pid, generation, unresolved));
        const std::vector<SpaceCandidate> former = std::exchange(unresolved, {});
        judge(former);
    }

    // 13.
    logWids(QStringLiteral("特殊 Space 候选非标准窗，拒绝收录"), pid, rejected);

    // 14. Failure records only for windows that are still candidates; the cursor stays.
    const WidSet candidateWindows = widsOf(candidates);
    {
        auto guard = s.guard();
        auto repair = s.repairGenerations.find(pid);
        auto scan = s.pidScanStates.find(pid);
        if ((repair == s.repairGenerations.end() ? 0 : repair->second) == generation && scan != s.pidScanStates.end())
            std::erase_if(scan->second.failures, [&](const auto& e) { return !candidateWindows.count(e.first); });
    }

    // 15. The verdicts below need the view the elements were found in.
    if (repairGeneration(pid) != generation) return nonAuthoritative();

    // 16–17, 19. Ghosts, the retry flag and the registrations, in one critical section.
    WidSet ghosts;
    bool retryable = false;
    WidSet registered;
    {
        auto guard = s.guard();
        ghosts = ghostSurfaces(pid, unresolved, now);
        retryable = std::any_of(unresolved.begin(), unresolved.end(),
                                [&](const SpaceCandidate& c) { return isRetryableUnresolved(c, ghosts, pid, now); });
        if (auto it = s.registeredWindows.find(pid); it != s.registeredWindows.end()) registered = it->second;
    }
    // 18.
    logWids(QStringLiteral("判定幽灵 surface"), pid, ghosts);

    // 20. Small unregistered surfaces on ordinary desktops.
    WidSet small;
    for (const SpaceCandidate& c : normals)
        if (!registered.count(c.window.windowID) && isSmallSurface(c.window.cgWindowInfo)) small.insert(c.window.windowID);

    // 21. While the app is hidden, the surfaces it leaves next to its real windows.
    WidSet elementWindows;
    for (const auto& [wid, element] : elements) elementWindows.insert(wid);
    WidSet hideResidue;
    if (appHidden()) {
        std::set<uint64_t> supportSpaces;
        for (const SpaceCandidate& c : normals)
            if (elementWindows.count(c.window.windowID))
                supportSpaces.insert(c.fingerprint.spaces.begin(), c.fingerprint.spaces.end());
        const std::optional<workspace::RunningApplication> app = workspace::runningApplication(pid);
        const std::optional<QString> bundle = app ? app->bundleIdentifier() : std::nullopt;
        const bool placeholders = bundle && bundle->toLower() == kPlaceholderBundle;
        for (const SpaceCandidate& c : normals) {
            const uint32_t wid = c.window.windowID;
            const bool drop = placeholders ? isHidePlaceholder(c, normals, registered, elementWindows)
                                           : !registered.count(wid) && !elementWindows.count(wid) &&
                                                 sharesSpace(c.fingerprint, supportSpaces);
            if (drop) hideResidue.insert(wid);
        }
        logWids(QStringLiteral("cmd-H 隐藏期剔除未记名残留 surface"), pid, hideResidue);
    }

    // 22. Ordered-out residue past its grace; the other windows' records stay.
    WidSet orderedOutResidue;
    if (!candidates.empty()) {
        orderedOutResidue = orderedOutResidueCheck(pid, candidateWindows, entries, onScreen, tags, false);
        logWids(QStringLiteral("其他 Space 库存剔除 ordered-out 残留"), pid, orderedOutResidue);
    }

    // 23. Ordinary-desktop surfaces without any element or registration.
    WidSet unresolvedNormals;
    for (const SpaceCandidate& c : normals)
        if (!registered.count(c.window.windowID) && !elementWindows.count(c.window.windowID))
            unresolvedNormals.insert(c.window.windowID);

    // 24. Zombies a finished scan declared.
    InventoryZombies zombies;
    {
        auto guard = s.guard();
        zombies = zombieWindowsForInventory(pid, registered, matchedWindows);
    }
    // 25.
    if (scanUnresolved && !unresolvedNormals.empty()) startZombieScan(pid, generation, unresolvedNormals);
    // 26.
    logWids(QStringLiteral("其他 Space 库存剔除 brute-force 穷尽无存活 AX 窗僵尸"), pid, zombies.zombies);

    // 27. Dead shells of transitions: ordered out right now, no grace.
    const WidSet transitionShells =
        snapshot ? immediateOrderedOutWindows(pid, unresolvedNormals, snapshot->entriesOfWindows(unresolvedNormals),
                                              tags, zombies.exhausted)
                 : immediateOrderedOutWindows(pid, unresolvedNormals, entries, tags, {});
    logWids(QStringLiteral("其他 Space 库存无宽限直查剔除转场死壳"), pid, transitionShells);

    // 28–29.
    OtherSpaceInventory inventory;
    for (const SpaceCandidate& c : candidates) {
        const uint32_t wid = c.window.windowID;
        if (ghosts.count(wid) || small.count(wid) || hideResidue.count(wid) || orderedOutResidue.count(wid) ||
            zombies.zombies.count(wid) || transitionShells.count(wid))
            continue;
        if (!c.onNormalDesktop && !confirmed.count(wid)) continue;
        inventory.windows.push_back(c.window);
    }
    inventory.windows.insert(inventory.windows.end(), axOnly.begin(), axOnly.end());
    for (const SpaceCandidate& c : unresolved) inventory.unresolvedWindows.push_back(c.window);
    inventory.hasRetryableUnresolved = retryable;
    inventory.ghostWindowIDs = std::move(ghosts);
    inventory.isAuthoritative = true;
    return inventory;
}

} // namespace velmor
