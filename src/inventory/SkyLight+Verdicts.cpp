// Whether a window the accessibility list and the window server disagree about is alive: the
// keep-or-remove verdict of a reconcile, the background zombie check, the death check after a close,
// the close blacklist and the surface-absent rule. Each decides from the same small evidence: the
// element's "AXMinimized" and geometry, the window server's list, per-window clocks and the hide,
// unhide and close-attempt records.

#include "inventory/SkyLight.h"

#include "inventory/SkyLightState.h"
#include "platform/ax/Accessibility.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"

#include <cmath>

namespace velmor {

using platform::Value;
using platform::ValueArray;
namespace ws = windowserver;
using Liveness = SkyLight::WindowLiveness;

namespace {

// What the window server's full list says about one window of the app.
struct ServerRecord {
    // The -1 defaults mean "not read". They can never satisfy healthy(), which wants layer 0 and
    // positive sizes, so a partly readable entry counts as unhealthy rather than as a normal
    // window.
    int64_t layer = -1;
    double width = -1;
    double height = -1;
    bool onScreen = false;

    static ServerRecord of(const Value& entry)
    {
        const Value& bounds = entry[ws::kCGWindowBounds];
        return {entry[ws::kCGWindowLayer].asInt64().value_or(-1),
                bounds[ws::kCGWindowBoundsWidth].asDouble().value_or(-1),
                bounds[ws::kCGWindowBoundsHeight].asDouble().value_or(-1),
                entry[ws::kCGWindowIsOnscreen].asBool().value_or(false)};
    }
    // Being on screen is deliberately not part of this, since callers combine the two differently.
    // 800 x 600 on layer 0 is healthy, the same size on layer 3 is not, and neither is a width of
    // 0 or an unread -1.
    bool healthy() const { return width > 0 && height > 0 && layer == 0; }
};

// For log lines only. No record means the window was not among the app's entries, or that the list
// call itself failed; the text is the same for both.
QString recordText(const std::optional<ServerRecord>& record)
{
    if (!record) return QStringLiteral("CGS未枚举");
    return QStringLiteral("layer=%1 w=%2 h=%3 onscreen=%4")
        .arg(record->layer)
        .arg(SkyLight::doubleText(record->width), SkyLight::doubleText(record->height),
             record->onScreen ? QStringLiteral("true") : QStringLiteral("false"));
}

// The full window list; none when the call fails.
std::optional<ValueArray> allWindows() { return ws::copyWindowInfo(ws::kCGWindowListOptionAll, ws::kCGNullWindowID); }

// Whether the window server lists the window when asked for it alone; a failed call counts as not.
bool listedAlone(uint32_t wid)
{
    const auto list = ws::copyWindowInfo(ws::kCGWindowListOptionIncludingWindow, wid);
    return list && !list->empty();
}

// One accessibility reading per missing window, kept so that the suspect pass and the final
// verdict in keepVerdicts judge the same evidence instead of asking the app twice and perhaps
// getting two answers.
struct AXRecord {
    bool minimized = false;
    SkyLight::GeometryLiveness geometry;
};

// The absence clock: how long each suspect has been missing from the window server. Windows present
// again lose their clock; windows neither present nor suspect keep theirs. Returns the suspects
// absent for 5.0 s or more, each with its line. The caller holds the lock.
std::set<uint32_t> runAbsenceClock(SkyLightState& s, int32_t pid, const std::set<uint32_t>& present,
                                   const std::set<uint32_t>& suspects, double now)
{
    // This table is shared by keepVerdicts, zombieWindows and surfaceAbsentHideSet, so a clock
    // started by one of them goes on counting in the others. The lookup creates an entry for the
    // app, which is why an empty one is erased at the end.
    SkyLightState::WidTimes& starts = s.absenceStarts[pid];
    for (uint32_t wid : present) starts.erase(wid);
    std::set<uint32_t> persistent;
    for (uint32_t wid : suspects) {
        // try_emplace keeps the first time and ignores later ones. A window first missed at 100.0
        // has 3.0 s at 103.0 and is passed over; at 105.0 it has 5.0 s and is returned.
        const double start = starts.try_emplace(wid, now).first->second;
        const double elapsed = now - start;
        if (elapsed < SkyLight::kPersistentAbsence) continue;
        // The clock is left running, so a window that stays absent is returned, and logged, again
        // on the next call. It stops when the window is listed again or its blacklisting is
        // released.
        persistent.insert(wid);
        appLog(QStringLiteral("[SkyLight] 僵尸判据 pid=%1 wid=%2 判定：CGS 持续缺席 %3s")
                   .arg(pid)
                   .arg(wid)
                   .arg(QString::asprintf("%.1f", elapsed)));
    }
    if (starts.empty()) s.absenceStarts.erase(pid);
    return persistent;
}

// Looks the app up with find so that clearing a clock that was never started does not create an
// entry. The caller holds the lock.
void dropResidueClock(SkyLightState& s, int32_t pid, uint32_t wid)
{
    if (auto it = s.residueFirstSeen.find(pid); it != s.residueFirstSeen.end()) it->second.erase(wid);
}

} // namespace

// --- Shared readings ---

QString SkyLight::doubleText(double value)
{
    // Must come before the magnitude tests: nan fails both comparisons there, would be formatted
    // as a plain number and would then get ".0" appended.
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    const double magnitude = std::fabs(value);
    // Very small and very large values switch to exponent form: 0.00005 does, 0.0001 does not.
    // Zero is excluded explicitly, because it is below the lower limit but should read "0.0".
    if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16))
        return QString::number(value, 'e', QLocale::FloatingPointShortest);
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // Whole numbers keep a decimal part, so 800 reads "800.0" while 12.5 stays as it is.
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

QString SkyLight::livenessWord(WindowLiveness liveness)
{
    switch (liveness) {
    case WindowLiveness::alive: return QStringLiteral("alive");
    case WindowLiveness::dead: return QStringLiteral("dead");
    case WindowLiveness::unknown: break;
    }
    return QStringLiteral("unknown");
}

bool SkyLight::isAppHidden(int32_t pid)
{
    const std::optional<workspace::RunningApplication> app = workspace::runningApplication(pid);
    // One read of the app for both answers: each read lists the app's windows again.
    const std::optional<workspace::ApplicationInfo> info = app ? app->info() : std::nullopt;
    // An app that is not running, cannot be read or has terminated counts as not hidden. The
    // verdicts use hidden as a reason to spare a window, so such an app gets no exemption from it.
    return info && !info->isTerminated && info->isHidden;
}

bool SkyLight::isAXMinimized(const ax::Element& element)
{
    // A failed or missing attribute counts as not minimized, so a window is spared as minimized
    // only on a positive answer.
    return ax::copyAttribute(element, ax::kAXMinimizedAttribute).value.asBool().value_or(false);
}

// An empty set stands both for an app with no listed windows and for a failed list call; callers
// read either one as absence.
std::set<uint32_t> SkyLight::windowServerWindowIDs(int32_t pid)
{
    std::set<uint32_t> out;
    const auto list = allWindows();
    if (!list) return out;
    for (const Value& entry : *list) {
        if (entry[ws::kCGWindowOwnerPID].asInt32() != pid) continue;
        if (auto wid = entry[ws::kCGWindowNumber].asUInt32()) out.insert(*wid);
    }
    return out;
}

// --- Keep or remove ---

std::set<uint32_t> SkyLight::keepVerdicts(int32_t pid, const std::set<uint32_t>& missing, const ElementMap& elements)
{
    // The window server's view of the app: which windows it lists, which are live on screen, and
    // the records of the missing ones.
    std::set<uint32_t> present;
    std::set<uint32_t> liveOnScreen;
    std::map<uint32_t, ServerRecord> records;
    // If the list call fails, all three collections stay empty. No window then has a record, which
    // rules out the login residue case, and any missing window whose element is neither minimized
    // nor alive becomes a suspect on the absence clock.
    if (const auto list = allWindows()) {
        for (const Value& entry : *list) {
            if (entry[ws::kCGWindowOwnerPID].asInt32() != pid) continue;
            const std::optional<uint32_t> wid = entry[ws::kCGWindowNumber].asUInt32();
            if (!wid) continue;
            // Counted as present before its layer or size is looked at: even an unhealthy or
            // off-screen entry stops the absence clock.
            present.insert(*wid);
            const ServerRecord record = ServerRecord::of(entry);
            if (record.onScreen && record.healthy()) liveOnScreen.insert(*wid);
            if (missing.count(*wid)) records.insert_or_assign(*wid, record);
        }
    }
    const std::map<uint32_t, uint64_t> tags = windowTags(std::vector<uint32_t>(missing.begin(), missing.end()));

    std::map<uint32_t, AXRecord> axRecords;
    std::set<uint32_t> suspects;
    for (uint32_t wid : missing) {
        auto element = elements.find(wid);
        // Without an element there is nothing to judge, so the window gets no reading and starts
        // no clock; the verdict loop below keeps it.
        if (element == elements.end()) continue;
        const AXRecord ax{isAXMinimized(element->second), axGeometryLiveness(element->second)};
        axRecords.emplace(wid, ax);
        // Absence alone does not make a suspect. A minimized window, or one whose element still
        // reports living geometry, may be missing from the list without being dead.
        if (!present.count(wid) && !ax.minimized && ax.geometry.liveness != Liveness::alive) suspects.insert(wid);
    }

    SkyLightState& s = state();
    std::set<uint32_t> persistentlyAbsent;
    {
        const double now = dispatch::uptime();
        // Taken only after the window server and accessibility reads above, which can be slow, so
        // other users of the shared state do not wait on them.
        auto guard = s.guard();
        persistentlyAbsent = runAbsenceClock(s, pid, present, suspects, now);
    }
    // Read once for the whole pass, so all the windows are judged against the same answer.
    const bool hidden = isAppHidden(pid);

    std::set<uint32_t> keep;
    for (uint32_t wid : missing) {
        const QString prefix = QStringLiteral("[SkyLight] 调和判据 pid=%1 wid=%2").arg(pid).arg(wid);
        auto ax = axRecords.find(wid);
        if (ax == axRecords.end()) {
            appLog(prefix + QStringLiteral(" 保留：缓存无元素"));
            keep.insert(wid);
            continue;
        }
        const AXRecord& a = ax->second;
        auto found = records.find(wid);
        const std::optional<ServerRecord> record =
            found == records.end() ? std::nullopt : std::optional<ServerRecord>(found->second);
        const QString recordLine = recordText(record);

        // Dead geometry removes at once, without any clock, and is tested before absence so that
        // the log names the stronger reason. A minimized window is not removed on its geometry.
        if (a.geometry.liveness == Liveness::dead && !a.minimized) {
            appLog(prefix + QStringLiteral(" 移除：liveness=dead ") + recordLine);
            continue;
        }
        if (persistentlyAbsent.count(wid)) {
            appLog(prefix + QStringLiteral(" 移除：僵尸 CGS 持续缺席 ") + recordLine);
            continue;
        }

        // A login residue: an invisible but healthy-looking surface whose old element is gone,
        // while the visible app has another live window on screen.
        auto tag = tags.find(wid);
        const bool orderedOut = tag != tags.end() && (tag->second & ws::kWindowTagOrderedOut);
        // The window itself must not serve as its own proof: with only 7 live on screen, window 7
        // has no other live window but window 9 does.
        const bool otherLiveWindow =
            std::any_of(liveOnScreen.begin(), liveOnScreen.end(), [wid](uint32_t other) { return other != wid; });
        const bool loginResidue = record && !record->onScreen && record->healthy() && !orderedOut && !a.minimized &&
                                  a.geometry.liveness == Liveness::unknown &&
                                  a.geometry.error == ax::kAXErrorInvalidUIElement && !hidden && otherLiveWindow &&
                                  !isInUnhideRecoveryGrace(pid);
        if (loginResidue) {
            // Asked only once the other conditions hold, and outside the lock, because it is one
            // more window server query per window.
            const bool listed = listedAlone(wid);
            bool expired = false;
            {
                const double now = dispatch::uptime();
                auto guard = s.guard();
                // A window the server still returns when asked for it alone is no residue yet. Its
                // clock is dropped, so the age counts only an unbroken run of passes.
                if (listed) {
                    dropResidueClock(s, pid, wid);
                } else {
                    SkyLightState::WidTimes& firstSeen = s.residueFirstSeen[pid];
                    const double start = firstSeen.try_emplace(wid, now).first->second;
                    // On expiry the clock has done its work and is erased. The id also goes on the
                    // close blacklist, which it leaves only through a release that has proved the
                    // window alive.
                    if (now - start >= kLoginResidueAge) {
                        firstSeen.erase(wid);
                        s.closeBlacklist[pid].insert(wid);
                        expired = true;
                    }
                }
            }
            if (expired) {
                appLog(prefix + QStringLiteral(" 移除：登录残留 ordered-out 持续-25202 且另有在屏活窗 ") + recordLine);
                continue;
            }
        } else {
            // Any condition that fails restarts the wait. If a residue is first seen at 10, and at
            // 12 the app is hidden, the clock is dropped, and a residue seen again at 14 counts
            // from 14.
            auto guard = s.guard();
            dropResidueClock(s, pid, wid);
        }

        // Keeping is the default: whatever was not removed above stays, and the branches below
        // only choose the wording of the log line.
        keep.insert(wid);
        if (a.minimized && !loginResidue) {
            appLog(prefix + QStringLiteral(" 保留：最小化窗 liveness=") + livenessWord(a.geometry.liveness) +
                   QLatin1Char(' ') + recordLine);
        } else if (a.geometry.liveness == Liveness::alive) {
            appLog(prefix + QStringLiteral(" 保留：liveness=alive ") + recordLine);
        } else {
            appLog(prefix + QStringLiteral(" 保留：liveness=unknown 保守保留 ") + recordLine);
        }
    }
    return keep;
}

// --- Zombies the accessibility list still shows ---

std::set<uint32_t> SkyLight::zombieWindows(int32_t pid, const std::set<uint32_t>& ids, const ElementMap& elements)
{
    // The full set goes to the clock, not just the part within ids, so listed windows outside ids
    // lose their clocks as well.
    const std::set<uint32_t> present = windowServerWindowIDs(pid);
    std::set<uint32_t> suspects;
    for (uint32_t wid : ids) {
        if (present.count(wid)) continue;
        auto element = elements.find(wid);
        if (element == elements.end()) continue;
        const bool minimized = isAXMinimized(element->second);
        // Geometry is read only when the window is not minimized. An exempt window is not a
        // suspect, but an earlier clock survives: absent since 100, alive at 103 and unreadable at
        // 106, it is returned with 6.0 s.
        if (minimized || axGeometryLiveness(element->second).liveness == Liveness::alive) {
            appLog(QStringLiteral("[SkyLight] 僵尸判据 pid=%1 wid=%2 豁免：最小化或 AX 几何存活").arg(pid).arg(wid));
            continue;
        }
        suspects.insert(wid);
    }
    SkyLightState& s = state();
    // The accessibility reads are finished by now; only the clock itself runs under the lock.
    const double now = dispatch::uptime();
    auto guard = s.guard();
    return runAbsenceClock(s, pid, present, suspects, now);
}

// --- Death after a close ---

bool SkyLight::closeDeathVerdict(const ax::Element& element, int32_t pid, uint32_t wid, bool missingFromList)
{
    // The evidence runs from strongest to weakest, and the order matters: minimized spares the
    // window outright, dead geometry condemns it, then absence from the window server does, and
    // only then is the stale element weighed against the hide and unhide records.
    const bool minimized = isAXMinimized(element);
    const GeometryLiveness geometry = axGeometryLiveness(element);
    const bool present = windowServerWindowIDs(pid).count(wid) > 0;
    const QString died = QStringLiteral("[SkyLight] 关窗即时判死 pid=%1 wid=%2").arg(pid).arg(wid);
    const QString spared = QStringLiteral("[SkyLight] 关窗判死放行(未死) pid=%1 wid=%2").arg(pid).arg(wid);
    const QString word = livenessWord(geometry.liveness);

    // Comes before the geometry test, so a minimized window is never declared dead here, even when
    // its geometry reads as dead.
    if (minimized) return false;
    if (geometry.liveness == Liveness::dead) {
        appLog(died + QStringLiteral("：liveness=dead"));
        return true;
    }
    // After a close no waiting is needed: unknown geometry plus absence is enough, where the
    // background check would first let the absence clock run.
    if (!present && geometry.liveness != Liveness::alive) {
        appLog(died + QStringLiteral("：CGS 缺席且 liveness=") + word);
        return true;
    }
    // What gets this far has living geometry, or unknown geometry on a window still listed. Only
    // the second kind, with an invalid element and also missing from the enumeration, goes on;
    // another error code proves nothing about the window.
    if (!missingFromList || geometry.liveness != Liveness::unknown || geometry.error != ax::kAXErrorInvalidUIElement)
        return false;

    // Missing from a fresh enumeration and the old element answers -25202: dead, unless the app is
    // hidden or was just hidden or re-shown, when hidden apps' elements go stale for a while.
    const QString sizeError = QStringLiteral(" sizeErr=%1").arg(geometry.error);
    const bool hidden = isAppHidden(pid);
    // A recent close attempt explains the missing window better than a hide does, so it bypasses
    // the grace periods and the hide protection below. Only an app that is hidden right now still
    // spares the window.
    if (hasRecentCloseAttempt(pid, wid)) {
        if (hidden) {
            appLog(spared + QStringLiteral("：回屏关窗但 app 仍隐藏 liveness=") + word);
            return false;
        }
        appLog(died + QStringLiteral("：回屏主动关窗，鲜枚举缺席且旧 token 确证失效 liveness=") + word + sizeError);
        return true;
    }
    bool exempt = hidden || isInHideGrace(pid) || isInUnhideRecoveryGrace(pid);
    if (!exempt) {
        // isHideProtected reads the shared records and needs the lock held, unlike the grace
        // checks above, which are called without it. It is asked only when nothing else has
        // exempted the window.
        auto guard = state().guard();
        exempt = isHideProtected(pid, wid);
    }
    if (exempt) {
        appLog(spared + QStringLiteral("：鲜枚举缺席但命中 hide 豁免 liveness=") + word);
        return false;
    }
    appLog(died + QStringLiteral("：鲜枚举缺席且旧 token 确证失效 liveness=") + word + sizeError);
    return true;
}

// For a window without an element, the window server's list is the only evidence: not listed means
// dead, with no grace and no hide exemption.
bool SkyLight::closeDeathVerdict(int32_t pid, uint32_t wid) { return windowServerWindowIDs(pid).count(wid) == 0; }

// --- The close blacklist ---

void SkyLight::blacklistWindow(int32_t pid, uint32_t wid)
{
    SkyLightState& s = state();
    auto guard = s.guard();
    s.closeBlacklist[pid].insert(wid);
}

// The caller must already hold the state lock. Code that does not hold it goes through the locking
// wrapper blacklisted() below.
bool SkyLight::isBlacklisted(int32_t pid, uint32_t wid)
{
    SkyLightState& s = state();
    auto held = s.assumeHeld();
    auto it = s.closeBlacklist.find(pid);
    return it != s.closeBlacklist.end() && it->second.count(wid) > 0;
}

namespace {

bool blacklisted(int32_t pid, uint32_t wid)
{
    auto guard = SkyLight::state().guard();
    return SkyLight::isBlacklisted(pid, wid);
}

// The absence clock goes together with the blacklisting. Otherwise a window absent since 100 and
// released at 110 could be judged persistently absent on the very next check. It always returns
// true, so callers can return its result as their own.
bool release(int32_t pid, uint32_t wid)
{
    SkyLightState& s = SkyLight::state();
    {
        auto guard = s.guard();
        if (auto it = s.closeBlacklist.find(pid); it != s.closeBlacklist.end()) it->second.erase(wid);
        if (auto it = s.absenceStarts.find(pid); it != s.absenceStarts.end()) it->second.erase(wid);
    }
    appLog(QStringLiteral("[SkyLight] 主动关窗拉黑解除（确证存活）pid=%1 wid=%2").arg(pid).arg(wid));
    return true;
}

void logRefusal(int32_t pid, uint32_t wid, const SkyLight::GeometryLiveness& geometry)
{
    appLog(QStringLiteral("[SkyLight] 拉黑解除驳回 pid=%1 wid=%2：liveness=%3 sizeErr=%4 证据不足")
               .arg(pid)
               .arg(wid)
               .arg(SkyLight::livenessWord(geometry.liveness))
               .arg(geometry.error));
}

// The one inconclusive reading that can be settled: the old element is invalid, but the window may
// have a new one, which a fresh enumeration would find. Other errors leave nothing to follow up,
// so the release is refused.
bool isStaleToken(const SkyLight::GeometryLiveness& geometry)
{
    return geometry.liveness == Liveness::unknown && geometry.error == ax::kAXErrorInvalidUIElement;
}

} // namespace

// True means the window is not, or no longer, blacklisted. False means refused or still being
// decided in the background; onDeferredRelease runs only if that later decision succeeds, never
// after a true result.
bool SkyLight::releaseBlacklistedWindow(int32_t pid, uint32_t wid, const ax::Element& element,
                                        std::function<void()> onDeferredRelease)
{
    if (!blacklisted(pid, wid)) return true;
    const GeometryLiveness geometry = axGeometryLiveness(element);
    if (geometry.liveness == Liveness::alive) return releaseBlacklistedWindowSync(pid, wid, element);
    if (isStaleToken(geometry)) {
        // The fresh enumeration that settles it may be slow: off the caller's (main) thread.
        dispatch::global(dispatch::QoS::userInitiated).async([pid, wid, element, done = std::move(onDeferredRelease)] {
            // A refusal ends here silently for the caller, as the reason has already been logged.
            // If the window left the blacklist in the meantime, the call returns true and the
            // callback still runs.
            if (!releaseBlacklistedWindowSync(pid, wid, element)) return;
            // The callback goes back to the main queue; the enumeration before it ran on a
            // background one.
            if (done) dispatch::main().async(done);
        });
        return false;
    }
    logRefusal(pid, wid, geometry);
    return false;
}

// Decides on the calling thread and may block while the app's windows are enumerated. It repeats
// the blacklist and geometry checks, since both may have changed between the deferral and this
// call.
bool SkyLight::releaseBlacklistedWindowSync(int32_t pid, uint32_t wid, const ax::Element& element)
{
    if (!blacklisted(pid, wid)) return true;
    const GeometryLiveness geometry = axGeometryLiveness(element);
    if (geometry.liveness == Liveness::alive) return release(pid, wid);
    if (!isStaleToken(geometry)) {
        logRefusal(pid, wid, geometry);
        return false;
    }
    const ElementMap fresh = enumerateWindowElements(pid, {wid});
    auto it = fresh.find(wid);
    if (it == fresh.end()) {
        appLog(QStringLiteral("[SkyLight] 拉黑解除驳回 pid=%1 wid=%2：sizeErr=-25202 且同 wid 无鲜元素（真死壳）")
                   .arg(pid)
                   .arg(wid));
        return false;
    }
    {
        // The fresh element is cached before the blacklisting is lifted, so whoever sees the
        // window released finds an element that answers. The scope ends before release(), which
        // takes the same lock itself.
        auto guard = state().guard();
        cacheElement(pid, wid, it->second);
    }
    appLog(QStringLiteral("[SkyLight] 拉黑解除前换鲜元素 pid=%1 wid=%2：-25202 token 脱节，重枚举确证存活").arg(pid).arg(wid));
    return release(pid, wid);
}

// --- Surfaces the switcher hides ---

std::set<uint32_t> SkyLight::surfaceAbsentHideSet(const std::optional<std::set<uint32_t>>& given, int32_t pid,
                                                  const std::set<uint32_t>& windows, const ElementMap& elements)
{
    // A given but empty set is an answer, that no window is present; only a missing one makes the
    // window server be asked.
    const std::set<uint32_t> present = given ? *given : windowServerWindowIDs(pid);
    const double now = dispatch::uptime();

    // Geometry is read before the lock is taken: it is an accessibility call.
    std::set<uint32_t> unhealthy;
    for (uint32_t wid : windows) {
        if (present.count(wid)) continue;
        auto element = elements.find(wid);
        // Unknown geometry counts as unhealthy here, just like dead. A window without an element
        // does not: nothing speaks against it yet, so it takes the timed path below.
        if (element != elements.end() && axGeometryLiveness(element->second).liveness != Liveness::alive)
            unhealthy.insert(wid);
    }

    std::set<uint32_t> hide;
    std::vector<uint32_t> hiddenAtOnce;
    {
        SkyLightState& s = state();
        auto guard = s.guard();
        SkyLightState::WidTimes& starts = s.absenceStarts[pid];
        for (uint32_t wid : present) starts.erase(wid);
        for (uint32_t wid : windows) {
            if (present.count(wid)) continue;
            // Hidden at once, with its clock dropped. If the geometry reads alive again while the
            // window is still absent, it is shown again and has to wait the full age from that
            // moment.
            if (unhealthy.count(wid)) {
                starts.erase(wid);
                hide.insert(wid);
                hiddenAtOnce.push_back(wid);
                continue;
            }
            const double start = starts.try_emplace(wid, now).first->second;
            // The clock keeps running after the limit, so the window stays hidden on later calls
            // until the window server lists it again.
            if (now - start >= kSurfaceAbsentAge) hide.insert(wid);
        }
        if (starts.empty()) s.absenceStarts.erase(pid);
    }
    // Logged after the lock is released, which is why the ids were collected on the side.
    for (uint32_t wid : hiddenAtOnce)
        appLog(QStringLiteral("[SkyLight] surface 缺席且 AX 几何不健康，立即隐藏 wid=%1").arg(wid));
    return hide;
}

} // namespace velmor
