// Window cards: one app's Accessibility windows turned into the cards of a panel. Windows whose
// surface has gone or that the window server left behind as residue are hidden; every kept window's
// element is registered with the window-server layer; each card gets its title (whole or cut at a
// separator), its minimized and full-screen state, and, on another Space, that Space's number. With
// a snapshot the per-window facts come from it; without one each window is asked about on its own.

#include "switcher/WindowCards.h"

#include "inventory/SkyLightState.h"
#include "platform/windowserver/Constants.h"
#include "services/AppLog.h"
#include "services/SwitcherSettings.h"
#include "thumbnails/AXWindowReaders.h"

#include <algorithm>
#include <array>
#include <map>

namespace velmor {

namespace ws = windowserver;

namespace {

// A missing dictionary, a missing key and a value that does not read as true all count as not on
// screen. buildWindowCards then asks the element itself whether it is minimized, so an unknown
// here costs one Accessibility question instead of deciding the state.
bool isOnScreen(const platform::SharedValueDict& info)
{
    if (!info) return false;
    auto it = info->find(ws::kCGWindowIsOnscreen);
    return it != info->end() && it->second.asBool() == true;
}

// Empty for a missing dictionary, a missing name or a value that is not a string, so the caller's
// chain of fallback titles needs only one isEmpty test.
QString windowName(const platform::SharedValueDict& info)
{
    if (!info) return {};
    auto it = info->find(ws::kCGWindowName);
    return it == info->end() ? QString() : it->second.asString().value_or(QString());
}

// Full screen means that the window has Spaces and none of them is a normal desktop. With normal
// desktops {1, 2}, a window on {5} is full screen and one on {1, 5} is not.
bool isFullscreenIn(const SkyLight::GlobalWindowSnapshot& snapshot, uint32_t wid)
{
    auto it = snapshot.spacesByWid.find(wid);
    // none_of is true for an empty range, so without this test a window with no known Space would
    // count as full screen.
    if (it == snapshot.spacesByWid.end() || it->second.empty()) return false;
    return std::none_of(it->second.begin(), it->second.end(),
                        [&](uint64_t space) { return snapshot.normalDesktopSpaces.count(space) > 0; });
}

} // namespace

WindowCards::BuiltWindowCards WindowCards::buildWindowCards(const workspace::RunningApplication& app,
                                                            const WindowPairs& windows,
                                                            const QString& titleMode,
                                                            const QString& appName,
                                                            const SkyLight::GlobalWindowSnapshot* snapshot)
{
    const int32_t pid = app.processIdentifier();
    BuiltWindowCards out;

    SkyLight::ElementMap elements;
    std::set<uint32_t> windowSet;
    for (const auto& [wid, element] : windows) {
        elements.insert_or_assign(wid, element);
        windowSet.insert(wid);
    }

    if (!windowSet.empty()) {
        if (snapshot) {
            // A process the snapshot does not list passes an empty set, meaning that none of its
            // windows is present. That differs from the nullopt of the branch without a snapshot,
            // which says that presence is not known.
            auto listed = snapshot->widsByPid.find(pid);
            const std::set<uint32_t> present = listed != snapshot->widsByPid.end() ? listed->second : std::set<uint32_t>{};
            out.hideSet = SkyLight::surfaceAbsentHideSet(present, pid, windowSet, elements);
        } else {
            out.hideSet = SkyLight::onCGSQueue(
                [&] { return SkyLight::surfaceAbsentHideSet(std::nullopt, pid, windowSet, elements); });
        }
    }
    out.residueSet = SkyLight::orderedOutResidueWindows(pid, windowSet, snapshot);
    if (!out.hideSet.empty())
        appLog(QStringLiteral("[AppWindowSwitcher] 隐藏持续缺席窗 pid=%1 隐藏=%2").arg(pid).arg(SkyLight::widList(out.hideSet)));
    if (!out.residueSet.empty())
        appLog(QStringLiteral("[AppWindowSwitcher] 隐藏当前桌面离屏僵死窗 pid=%1 隐藏=%2")
                   .arg(pid)
                   .arg(SkyLight::widList(out.residueSet)));

    // The monitor's pairs can repeat a number; every later table keyed by window number needs one
    // card per window, so the first pair wins.
    std::vector<const std::pair<uint32_t, ax::Element>*> kept;
    kept.reserve(windows.size());
    std::set<uint32_t> taken;
    for (const auto& pair : windows) {
        const uint32_t wid = pair.first;
        if (out.hideSet.count(wid) || out.residueSet.count(wid)) continue;
        if (!taken.insert(wid).second) continue;
        kept.push_back(&pair);
    }
    {
        // One guard covers the registration of all kept windows. The block ends before the cards
        // are built, so the lock is not held during the slower title and minimized questions
        // below.
        auto guard = SkyLight::state().guard();
        for (const auto* pair : kept) SkyLight::cacheElement(pid, pair->first, pair->second);
    }

    const WindowOwner owner = WindowOwner::from(app);
    const bool truncate = titleMode == QLatin1String("truncated");
    out.cards.reserve(kept.size());
    for (const auto* pair : kept) {
        const auto& [wid, element] = *pair;
        AXWindowInfo card;
        card.window = element;
        card.windowID = wid;
        card.cgWindowInfo = windowInfoDictionary(wid, snapshot);

        // The window server's name comes first because it is already in hand. The element is asked
        // only when that name is empty, and the app's name is the last resort.
        QString title = windowName(card.cgWindowInfo);
        if (title.isEmpty()) title = axWindowTitle(element);
        if (title.isEmpty()) title = appName;
        card.title = truncate ? truncatedTitle(title) : title;

        // A window on screen is not in the Dock: its element need not be asked.
        card.isMinimized = !isOnScreen(card.cgWindowInfo) && axWindowIsMinimized(element);
        card.isFullscreen = snapshot ? isFullscreenIn(*snapshot, wid) : SkyLight::isSpecialSpaceWindow(wid) == true;
        card.owner = owner;
        card.isAppHidden = owner.isHidden;
        out.cards.push_back(std::move(card));
    }
    return out;
}

// The earliest separator of any kind wins, not the first in the array. In "Report - Draft —
// Editor" the hyphen is found at 6 and the em dash at 14, so the card shows "Report".
QString WindowCards::truncatedTitle(const QString& title)
{
    // The spaces are part of each separator, so a hyphen inside a word, as in "well-known", does
    // not cut the title.
    static const std::array<QString, 3> separators{QStringLiteral(" - "), QStringLiteral(" \u2014 "),
                                                   QStringLiteral(" \u2013 ")};
    qsizetype earliest = -1;
    for (const QString& separator : separators) {
        const qsizetype at = title.indexOf(separator);
        if (at >= 0 && (earliest < 0 || at < earliest)) earliest = at;
    }
    if (earliest < 0) return title;
    const QString head = title.left(earliest).trimmed();
    // A title such as " - Notes" has its separator at 0 and leaves nothing before it, so the whole
    // title is kept and the card is not left blank.
    return head.isEmpty() ? title : head;
}

std::vector<AXWindowInfo> WindowCards::assignDesktopIndexes(std::vector<AXWindowInfo> cards,
                                                            const SkyLight::GlobalWindowSnapshot* snapshot)
{
    std::set<uint64_t> visible;
    std::map<uint64_t, int64_t> indexes;
    if (snapshot) {
        visible = snapshot->visibleSpaces;
        indexes = snapshot->spaceIndexes;
    } else {
        const std::vector<uint64_t> current = SkyLight::currentSpaceIDs();
        visible.insert(current.begin(), current.end());
        indexes = SkyLight::onCGSQueue([] { return SkyLight::spaceIndexes(); });
    }
    for (AXWindowInfo& card : cards) {
        // Declared outside the lookup because spaces may point at it until the end of this card's
        // turn.
        std::vector<uint64_t> fetched;
        const std::vector<uint64_t>* spaces = nullptr;
        if (snapshot) {
            if (auto it = snapshot->spacesByWid.find(card.windowID); it != snapshot->spacesByWid.end())
                spaces = &it->second;
        }
        // Reached without a snapshot, and also for a window that the snapshot gives no Spaces for.
        if (!spaces) {
            fetched = SkyLight::spacesForWindow(card.windowID);
            spaces = &fetched;
        }
        // The first Space that is both hidden and numbered decides. For a window on {9, 7}, both
        // hidden, with only 7 numbered as desktop 2, 9 is passed over and the card gets 2. When no
        // Space qualifies, desktopIndex keeps the value the card came with.
        for (uint64_t space : *spaces) {
            if (visible.count(space)) continue;
            if (auto index = indexes.find(space); index != indexes.end()) {
                card.desktopIndex = static_cast<int>(index->second);
                break;
            }
        }
    }
    return cards;
}

std::vector<AXWindowInfo> WindowCards::applyWindowExclusionRules(std::vector<AXWindowInfo> cards,
                                                                 const QString& label)
{
    // The rules see the complete list before anything is removed, and they answer with window
    // numbers, so the erase below keeps the order of the remaining cards.
    const QSet<uint32_t> excluded = SwitcherSettings::excludedWindowIDs(cards);
    if (excluded.isEmpty()) return cards;
    std::erase_if(cards, [&](const AXWindowInfo& card) { return excluded.contains(card.windowID); });
    const std::set<uint32_t> hit(excluded.begin(), excluded.end());
    appLog(QStringLiteral("[AppWindowSwitcher] %1按剔除规则隐藏卡片 剔除数=%2 命中wid=%3 剩余=%4")
               .arg(label)
               .arg(hit.size())
               .arg(SkyLight::widList(hit))
               .arg(cards.size()));
    return cards;
}

} // namespace velmor
