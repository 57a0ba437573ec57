// One app's cache brought in line with its current window list: additions, element refreshes, and
// removals only where the window-server layer's keep verdicts let a missing window go (never while a
// panel is open). Afterwards a background check removes listed windows that are zombies. Also the
// replacement of an element the layer gave up as bad.

#include "inventory/AppWindowMonitor.h"

#include "inventory/SkyLight.h"
#include "platform/Diagnostics.h"
#include "platform/ax/Accessibility.h"
#include "services/AppLog.h"

#include <algorithm>

namespace velmor {

// Reads the window list, the focused window and the main window in one call and joins them, so a
// focused or main window absent from the list is still seen. The result may name a window more
// than once: three listed windows plus focused and main give up to five elements, which
// prefetchWindows folds together by id. A failed read gives an empty result, just like an app
// without windows.
std::vector<ax::Element> AppWindowMonitor::copyApplicationWindows(int32_t pid)
{
    static const QStringList attributes{ax::kAXWindowsAttribute, ax::kAXFocusedWindowAttribute,
                                        ax::kAXMainWindowAttribute};
    const ax::MultipleAttributesResult read = ax::copyMultipleAttributes(ax::createApplication(pid), attributes, 0);
    std::vector<ax::Element> out;
    if (read.status != ax::kAXErrorSuccess || read.values.empty()) return out;
    if (const platform::ValueArray* windows = read.values.front().asArray()) {
        out.reserve(windows->size() + 2);
        for (const platform::Value& v : *windows)
            if (auto element = v.asElement()) out.push_back(std::move(*element));
    }
    // Indexes 1 and 2 are the focused and the main window, in the order of the attributes above; a
    // value that is not an element is skipped.
    for (size_t i = 1; i < read.values.size() && i < 3; ++i)
        if (auto element = read.values[i].asElement()) out.push_back(std::move(*element));
    return out;
}

AppWindowMonitor::PrefetchedWindows AppWindowMonitor::prefetchWindows(int32_t pid, const WindowPredicate& predicate)
{
    PrefetchedWindows out;
    for (const ax::Element& element : copyApplicationWindows(pid)) {
        // An unset predicate lets nothing through, so the result is then empty.
        if (!predicate || !predicate(element)) continue;
        const ax::WindowResult window = ax::getWindow(element);
        if (window.status != ax::kAXErrorSuccess) continue;
        if (!out.elements.count(window.wid)) out.ids.push_back(window.wid);
        // A repeated id keeps its first place in the order but takes the last element. For windows
        // 7, 9 and then 7 again as the focused one, ids is 7, 9 and the element of 7 is the
        // focused read's.
        out.elements.insert_or_assign(window.wid, element);
        std::lock_guard guard(SkyLight::lock());
        SkyLight::cacheElement(pid, window.wid, element);
    }
    return out;
}

// Returns how many windows remain, for the log lines. It touches only this cache; the layer's
// records are the caller's task.
size_t AppWindowMonitor::removeFromCache(ObservedApp& app, uint32_t wid)
{
    app.remove(wid);
    return app.windowElements.size();
}

// Returns true in one case only: the list came back empty while windows are cached, removal is
// allowed, and allowEmpty is false. The caller may then read again later. Every other outcome,
// including a detached app, returns false. The order is removals, additions, element refreshes,
// then the zombie check.
bool AppWindowMonitor::reconcile(ObservedApp& app, bool allowEmpty, const std::optional<PrefetchedWindows>& prefetched,
                                 std::vector<ZombieCheck>* zombieChecks)
{
    VELMOR_CHECK(dispatch::isMainThread(), return false);
    if (!app.observer) return false;
    const int32_t pid = app.app.processIdentifier();
    const PrefetchedWindows listed = prefetched ? *prefetched : prefetchWindows(pid);

    // An empty answer is indistinguishable from a failed read: trusted only when the caller says so.
    if (listed.ids.empty() && !app.orderedWindowIDs.empty()) {
        // While removals are suppressed an empty list changes nothing and asks for no second read.
        if (suppressReconcileRemoval) return false;
        if (!allowEmpty) return true;
    }

    std::vector<uint32_t> missing;
    for (uint32_t wid : app.orderedWindowIDs)
        if (!listed.elements.count(wid)) missing.push_back(wid);

    if (suppressReconcileRemoval) {
        if (!missing.empty())
            appLog(QStringLiteral("[AppWindowMonitor] 会话中调和跳过窗口移除 pid=%1 跳过数=%2").arg(pid).arg(missing.size()));
    } else {
        std::set<uint32_t> keep;
        if (!missing.empty()) {
            const std::set<uint32_t> missingSet(missing.begin(), missing.end());
            // The verdicts are taken on the window-server queue while main waits, on a copy of the
            // cached elements. With 7, 9 and 12 cached, 7 and 12 listed and no verdict to keep 9,
            // only 9 is removed below.
            keep = SkyLight::onCGSQueue(
                [&, elements = app.windowElements] { return SkyLight::keepVerdicts(pid, missingSet, elements); });
        }
        // A copy, because removeFromCache shortens the list being walked.
        const std::vector<uint32_t> before = app.orderedWindowIDs;
        for (uint32_t wid : before) {
            if (listed.elements.count(wid) || keep.count(wid)) continue;
            // A hook may have detached the app during an earlier publish.
            ObservedApp* still = observedApp(pid);
            // From the first publish on, the app parameter may refer to an erased entry, so the
            // loop works through this fresh lookup.
            if (!still || !still->holds(wid)) continue;
            const size_t left = removeFromCache(*still, wid);
            SkyLight::revokeRegistration(pid, wid, QStringLiteral("常规调和移除（kAXWindows 枚举缺失未达保留判据）"));
            appLog(QStringLiteral("[AppWindowMonitor] 调和移除窗口 pid=%1 id=%2 count=%3").arg(pid).arg(wid).arg(left));
            publishChange(*still, wid, AppWindowChange::Kind::destroyed);
        }
        for (uint32_t wid : keep)
            appLog(QStringLiteral("[AppWindowMonitor] 调和保留窗口 pid=%1 id=%2：未达移除判据").arg(pid).arg(wid));
    }

    // Nothing is listed, so there is nothing to add, refresh or check for zombies.
    if (listed.ids.empty()) return false;

    ObservedApp* current = observedApp(pid);
    if (!current) return false;
    const ax::Observer observer = current->observer;
    for (uint32_t wid : listed.ids) {
        // Looked up on each pass, since the created change published for the previous window may
        // have detached the app.
        current = observedApp(pid);
        if (!current) return false;
        if (current->holds(wid)) continue;
        const ax::Element& element = listed.elements.at(wid);
        bool blacklisted = false;
        {
            std::lock_guard guard(SkyLight::lock());
            blacklisted = SkyLight::isBlacklisted(pid, wid);
        }
        if (blacklisted) {
            const bool goOn =
                SkyLight::releaseBlacklistedWindow(pid, wid, element, [weak = weakSelf(), pid, wid, element, observer] {
                    auto strong = weak.lock();
                    if (strong && *strong) (**strong).addReleasedWindow(pid, wid, element, observer);
                });
            // This window waits for the release callback; the remaining listed windows are still
            // handled.
            if (!goOn) continue;
        }
        current = observedApp(pid);
        if (current && !current->holds(wid)) addListedWindow(*current, wid, element, observer);
    }

    // A listed window whose element is another object than the cached one takes the new object and
    // has its notifications registered on it: whether the app replaced the element or only handed out
    // a new handle, the cache then holds what the app lists now, and a registration already made
    // answers "already registered". Every read hands out new handles, so this is every listed window
    // whose cached element came from an earlier read.
    current = observedApp(pid);
    if (!current) return false;
    for (uint32_t wid : listed.ids) {
        auto cached = current->windowElements.find(wid);
        if (cached == current->windowElements.end()) continue;
        const ax::Element& fresh = listed.elements.at(wid);
        // Tests for the same object, which is stricter than the equality windowOf uses: an equal
        // element behind a new handle is still replaced.
        if (cached->second.same(fresh)) continue;
        cached->second = fresh;
        registerWindowNotifications(current->observer, fresh, pid);
        appLog(QStringLiteral("[AppWindowMonitor] 调和刷新窗口元素 pid=%1 id=%2").arg(pid).arg(wid));
    }

    if (!suppressReconcileRemoval && !listed.ids.empty()) {
        // Only listed ids are examined, because missing ones were already judged by the keep
        // verdicts. The elements are copied so the check can leave main.
        ZombieCheck check{pid, std::set<uint32_t>(listed.ids.begin(), listed.ids.end()), current->windowElements};
        // A batch caller collects the checks of several apps and starts them together; otherwise
        // this one starts at once.
        if (zombieChecks) zombieChecks->push_back(std::move(check));
        else startZombieChecks({std::move(check)});
    }
    return false;
}

// Shared by the direct path and the late one after a blacklist release. The caller must have made
// sure that the window is not yet held.
void AppWindowMonitor::addListedWindow(ObservedApp& app, uint32_t wid, const ax::Element& element,
                                       const ax::Observer& observer)
{
    const int32_t pid = app.app.processIdentifier();
    const ax::Element kept = SkyLight::cachedElement(pid, wid).value_or(element);
    app.add(wid, kept);
    registerWindowNotifications(observer, kept, pid);
    // Comes last because a hook may detach the app, which would leave the app reference dangling.
    publishChange(app, wid, AppWindowChange::Kind::created);
}

void AppWindowMonitor::addReleasedWindow(int32_t pid, uint32_t wid, const ax::Element& element,
                                         const ax::Observer& observer)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    // Time has passed since the reconcile that asked for the release, so both the app and the
    // window are checked anew.
    ObservedApp* app = observedApp(pid);
    if (app && !app->holds(wid)) addListedWindow(*app, wid, element, observer);
}

// Goes from a global queue to the window-server queue for the verdicts and back to main for the
// removals, so main does not wait. Apps without zombies are left out, and if none has any, main is
// not troubled at all.
void AppWindowMonitor::startZombieChecks(std::vector<ZombieCheck> checks)
{
    if (checks.empty()) return;
    dispatch::global(dispatch::QoS::userInitiated).async([weak = weakSelf(), checks = std::move(checks)] {
        using Found = std::vector<std::pair<int32_t, std::set<uint32_t>>>;
        const Found found = SkyLight::onCGSQueue([&] {
            Found out;
            for (const ZombieCheck& check : checks) {
                std::set<uint32_t> zombies = SkyLight::zombieWindows(check.pid, check.ids, check.elements);
                if (!zombies.empty()) out.emplace_back(check.pid, std::move(zombies));
            }
            return out;
        });
        if (found.empty()) return;
        onMain(weak, [found](AppWindowMonitor& m) {
            for (const auto& [pid, zombies] : found) m.removeZombies(pid, zombies);
        });
    });
}

void AppWindowMonitor::removeZombies(int32_t pid, const std::set<uint32_t>& wids)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    // The verdicts were reached off main; the monitor may have stopped watching this app in the
    // meantime.
    if (!running || !observedApp(pid)) return;
    bool removedAny = false;
    for (uint32_t wid : wids) {
        ObservedApp* app = observedApp(pid);
        if (!app) break;
        // The window may already be gone through a destroyed notification or another reconcile;
        // skipping it avoids publishing its end twice.
        if (!app->holds(wid)) continue;
        const size_t left = removeFromCache(*app, wid);
        {
            std::lock_guard guard(SkyLight::lock());
            SkyLight::purgeWindow(pid, wid);
        }
        SkyLight::revokeRegistration(pid, wid, QStringLiteral("后台僵尸检测确认死亡"));
        appLog(QStringLiteral("[AppWindowMonitor] 调和移除僵尸窗 pid=%1 id=%2 count=%3").arg(pid).arg(wid).arg(left));
        publishChange(*app, wid, AppWindowChange::Kind::destroyed);
        removedAny = true;
    }
    // One refresh for the app, however many windows were removed.
    if (removedAny) requestInventoryRefresh(pid);
}

// Looks for another element of the same window in the app's current list and swaps it in. The
// window's id and place in the order stay as they are, and no change is published.
void AppWindowMonitor::replaceBadElement(int32_t pid, uint32_t wid)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    ObservedApp* app = observedApp(pid);
    if (!running || !app || !app->observer || !app->holds(wid)) return;
    const WindowPredicate switchable = isSwitchableWindow();
    const std::vector<ax::Element> listed = copyApplicationWindows(pid);
    const ax::Element old = app->windowElements.at(wid);
    auto found = std::find_if(listed.begin(), listed.end(), [&](const ax::Element& element) {
        // The predicate is tested before the window id is read. The old object itself does not
        // count as a find, since it is the one reported bad.
        if (!switchable || !switchable(element)) return false;
        const ax::WindowResult window = ax::getWindow(element);
        return window.status == ax::kAXErrorSuccess && window.wid == wid && !element.same(old);
    });
    if (found == listed.end()) {
        appLog(QStringLiteral("[AppWindowMonitor] 坏元素刷新未枚举到窗口，维持旧指针待下次调和 pid=%1 id=%2").arg(pid).arg(wid));
        return;
    }
    app->windowElements[wid] = *found;
    // The new element needs its own registrations for the destroyed and minimize notifications.
    registerWindowNotifications(app->observer, *found, pid);
    {
        std::lock_guard guard(SkyLight::lock());
        // The layer's copy must change too: windowCreated and addListedWindow prefer it over the
        // element they are given.
        SkyLight::cacheElement(pid, wid, *found);
    }
    appLog(QStringLiteral("[AppWindowMonitor] 坏元素已替换 pid=%1 id=%2").arg(pid).arg(wid));
}

} // namespace velmor
