// A window card from one entry of the window server's list, without any Accessibility work: the
// all-apps aggregation and the prewarms know many windows only from there. Only ordinary windows on
// screen that belong to another running app and can be seen make a card. The prewarms' two lists
// are built from one snapshot each: the front-most cards of the whole list, and one new window's.
// A window's info dictionary comes from a snapshot when there is one, else from the window server.

#include "switcher/WindowCards.h"

#include "inventory/OneWindowSnapshot.h"

#include "platform/windowserver/Constants.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/SwitcherSettings.h"

#include <functional>
#include <map>

namespace velmor {

namespace ws = windowserver;

namespace {

const platform::Value* field(const platform::ValueDict& dict, const QString& key)
{
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

bool isTruncatedTitleMode() { return SwitcherSettings::titleMode() == QLatin1String("truncated"); }

// The owner of a window whose app may have windows: running, not prohibited, not terminated.
std::optional<WindowOwner> eligibleOwner(int32_t pid)
{
    const std::optional<workspace::RunningApplication> app = workspace::runningApplication(pid);
    if (!app) return std::nullopt;
    const std::optional<workspace::ApplicationInfo> info = app->info();
    if (!info || info->activationPolicy == workspace::ActivationPolicy::prohibited || info->isTerminated)
        return std::nullopt;
    return WindowOwner::from(*app);
}

using OwnerLookup = std::function<std::optional<WindowOwner>(int32_t pid)>;

std::optional<AXWindowInfo> buildWindowCard(const SkyLight::WindowInfo& entry,
                                            const SkyLight::GlobalWindowSnapshot& snapshot, const OwnerLookup& ownerOf,
                                            bool truncateTitles)
{
    const platform::ValueDict* dict = entry.asDict();
    if (!dict) return std::nullopt;
    const platform::Value* layer = field(*dict, ws::kCGWindowLayer);
    if (!layer || layer->asInt64() != 0) return std::nullopt;
    const platform::Value* number = field(*dict, ws::kCGWindowNumber);
    const std::optional<uint32_t> wid = number ? number->asUInt32() : std::nullopt;
    if (!wid || !snapshot.onScreenIDs.count(*wid)) return std::nullopt;
    const platform::Value* ownerPid = field(*dict, ws::kCGWindowOwnerPID);
    const std::optional<int32_t> pid = ownerPid ? ownerPid->asInt32() : std::nullopt;
    if (!pid || *pid == workspace::own::pid()) return std::nullopt;
    std::optional<WindowOwner> owner = ownerOf(*pid);
    if (!owner) return std::nullopt;
    std::optional<double> width, height;
    if (const platform::Value* bounds = field(*dict, ws::kCGWindowBounds)) {
        if (const platform::ValueDict* b = bounds->asDict()) {
            if (const platform::Value* w = field(*b, ws::kCGWindowBoundsWidth)) width = w->asDouble();
            if (const platform::Value* h = field(*b, ws::kCGWindowBoundsHeight)) height = h->asDouble();
        }
    }
    const platform::Value* alphaValue = field(*dict, ws::kCGWindowAlpha);
    const double alpha = alphaValue ? alphaValue->asDouble().value_or(1.0) : 1.0;
    if (!(width.value_or(0) > 1 && height.value_or(0) > 1 && alpha > 0)) {
        // On screen yet invisible: helper surfaces that would only make empty cards.
        appLog(QStringLiteral("[AppWindowSwitcher] 跳过不可见辅助窗 wid=%1 pid=%2 宽=%3 高=%4 alpha=%5")
                   .arg(*wid)
                   .arg(*pid)
                   .arg(SkyLight::doubleText(width.value_or(-1.0)), SkyLight::doubleText(height.value_or(-1.0)),
                        SkyLight::doubleText(alpha)));
        return std::nullopt;
    }

    AXWindowInfo card;
    card.owner = std::move(*owner);
    QString title;
    if (const platform::Value* name = field(*dict, ws::kCGWindowName))
        title = name->asString().value_or(QString());
    if (title.isEmpty()) title = card.owner.appName;
    card.title = truncateTitles ? WindowCards::truncatedTitle(title) : title;
    card.windowID = *wid;
    card.cgWindowInfo = platform::SharedValueDict::of(entry);
    card.isFullscreen =
        SkyLight::isOnlyOnSpecialSpaces(*wid, snapshot.normalDesktopSpaces, snapshot.spacesByWid) == true;
    card.isAppHidden = card.owner.isHidden;
    return card;
}

} // namespace

std::optional<AXWindowInfo> WindowCards::makeWindowInfo(const SkyLight::WindowInfo& entry,
                                                        const SkyLight::GlobalWindowSnapshot& snapshot)
{
    return buildWindowCard(entry, snapshot, eligibleOwner, isTruncatedTitleMode());
}

std::vector<AXWindowInfo> WindowCards::startupPrewarmCandidates(int limit)
{
    if (limit < 1) return {};
    const std::optional<SkyLight::GlobalWindowSnapshot> snapshot = SkyLight::globalWindowSnapshotSync();
    if (!snapshot) return {};
    // Each app is asked about once per list, however many windows it has.
    std::map<int32_t, std::optional<WindowOwner>> owners;
    const OwnerLookup ownerOf = [&owners](int32_t pid) {
        auto it = owners.find(pid);
        if (it == owners.end()) it = owners.emplace(pid, eligibleOwner(pid)).first;
        return it->second;
    };
    const bool truncate = isTruncatedTitleMode();
    std::vector<AXWindowInfo> cards;
    // The list runs front to back, so the first cards are the windows a user sees first.
    for (const SkyLight::WindowInfo& entry : snapshot->allInfos) {
        if (std::optional<AXWindowInfo> card = buildWindowCard(entry, *snapshot, ownerOf, truncate)) {
            cards.push_back(std::move(*card));
            if (int(cards.size()) == limit) break;
        }
    }
    return cards;
}

std::optional<AXWindowInfo> WindowCards::newWindowInfo(uint32_t windowID, int32_t pid)
{
    // Asked of that window alone: a whole snapshot for one window costs as much as a session's.
    const std::optional<SkyLight::GlobalWindowSnapshot> snapshot = oneWindowSnapshotSync(windowID);
    if (!snapshot || !snapshot->onScreenIDs.count(windowID)) return std::nullopt;
    for (const SkyLight::WindowInfo& entry : snapshot->allInfos) {
        const platform::ValueDict* dict = entry.asDict();
        if (!dict) continue;
        const platform::Value* number = field(*dict, ws::kCGWindowNumber);
        if (!number || number->asUInt32() != windowID) continue;
        // A window number reported for one process but listed for another is not that window.
        const platform::Value* owner = field(*dict, ws::kCGWindowOwnerPID);
        if (!owner || owner->asInt32() != pid) return std::nullopt;
        return makeWindowInfo(entry, *snapshot);
    }
    return std::nullopt;
}

platform::SharedValueDict WindowCards::windowInfoDictionary(uint32_t wid,
                                                            const SkyLight::GlobalWindowSnapshot* snapshot)
{
    if (snapshot) {
        if (auto it = snapshot->infoByWid.find(wid); it != snapshot->infoByWid.end())
            if (auto info = platform::SharedValueDict::of(it->second)) return info;
    }
    if (const std::optional<SkyLight::WindowInfo> info = SkyLight::windowInfo(wid))
        if (auto dict = platform::SharedValueDict::of(*info)) return dict;
    if (const auto described = windowserver::createDescriptionFromArray({wid}); described && !described->empty())
        return platform::SharedValueDict::of(described->front());
    return std::nullopt;
}

} // namespace velmor
