// Replacing the open panel's cards: thumbnails travel with their window numbers and the highlight
// stays on its window when it can. Every path that sets the cards keeps each window number once.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/ThumbnailCapture.h"

#include "services/EntryTrace.h"

#include <algorithm>
#include <set>

namespace velmor {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

// Keeps currentWindows and currentThumbnails in step, so that index i means the same card in both,
// and moves currentIndex along with them. A refresh first saves the old order, the pictures by
// window number and the highlighted window, because replaceCards overwrites all three. It then
// swaps the cards in place if the window numbers and their order are unchanged, or hands them to
// the reflow. Duplicates are dropped up front: the first card with a window number wins and the
// order of the rest is kept.
std::vector<AXWindowInfo> AppWindowSwitcher::distinctCards(const std::vector<AXWindowInfo>& cards)
{
    std::vector<AXWindowInfo> out;
    out.reserve(cards.size());
    std::set<uint32_t> seen;
    for (const AXWindowInfo& card : cards)
        if (seen.insert(card.windowID).second) out.push_back(card);
    return out;
}

std::vector<uint32_t> AppWindowSwitcher::windowIDs(const std::vector<AXWindowInfo>& cards)
{
    std::vector<uint32_t> ids;
    ids.reserve(cards.size());
    for (const AXWindowInfo& card : cards) ids.push_back(card.windowID);
    return ids;
}

AppWindowSwitcher::ThumbnailsByWindowID AppWindowSwitcher::currentThumbnailsByWindowID() const
{
    ThumbnailsByWindowID thumbnails;
    // The shorter length bounds the loop, so a card without a thumbnail slot is left out. A card
    // whose slot is empty still gets an entry, with no picture in it.
    const size_t n = std::min(currentWindows.size(), currentThumbnails.size());
    for (size_t i = 0; i < n; ++i) thumbnails.emplace(currentWindows[i].windowID, currentThumbnails[i]);
    return thumbnails;
}

std::set<uint32_t> AppWindowSwitcher::windowIDsWithThumbnail(const ThumbnailsByWindowID& thumbnails)
{
    std::set<uint32_t> ids;
    // An entry alone does not count: a window mapped to an empty picture is left out of the
    // result.
    for (const auto& [wid, image] : thumbnails)
        if (image) ids.insert(wid);
    return ids;
}

std::optional<uint32_t> AppWindowSwitcher::selectedWindowID() const
{
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    // With no cards, index 0 also ends here and there is no selection.
    if (currentIndex < 0 || size_t(currentIndex) >= currentWindows.size()) return std::nullopt;
    return currentWindows[size_t(currentIndex)].windowID;
}

void AppWindowSwitcher::replaceCards(const std::vector<AXWindowInfo>& windows, const ThumbnailsByWindowID& thumbnails,
                                     std::optional<uint32_t> preferred)
{
    currentWindows = distinctCards(windows);
    currentThumbnails.clear();
    currentThumbnails.reserve(currentWindows.size());
    for (const AXWindowInfo& card : currentWindows) {
        const auto it = thumbnails.find(card.windowID);
        // A window without a known picture still gets an empty slot; skipping it would shift the
        // later pictures onto the wrong cards.
        currentThumbnails.push_back(it == thumbnails.end() ? std::nullopt : it->second);
    }
    if (preferred) {
        const auto it = std::find_if(currentWindows.begin(), currentWindows.end(),
                                     [&](const AXWindowInfo& card) { return card.windowID == *preferred; });
        if (it != currentWindows.end()) {
            currentIndex = int(it - currentWindows.begin());
            return;
        }
    }
    // Without a preferred window, or with one that is gone, the highlight keeps its position as
    // far as the list allows: index 4 with 3 cards left becomes 2. The size is made an int before
    // 1 is taken off, so an empty list gives -1, raised to 0, and not a wrapped size.
    currentIndex = std::clamp(currentIndex, 0, std::max(0, int(currentWindows.size()) - 1));
}

void AppWindowSwitcher::replaceCardsAfterBatchMinimize(const std::vector<AXWindowInfo>& windows,
                                                       const ThumbnailsByWindowID& thumbnails,
                                                       std::optional<uint32_t> preferred)
{
    replaceCards(windows, thumbnails, preferred);
}

void AppWindowSwitcher::replaceCardsAfterClose(const std::vector<AXWindowInfo>& windows,
                                               const ThumbnailsByWindowID& thumbnails,
                                               std::optional<uint32_t> preferred)
{
    replaceCards(windows, thumbnails, preferred);
}

void AppWindowSwitcher::refreshOpenPanelCards(const std::vector<AXWindowInfo>& cards)
{
    // An empty list ends the session, so the code below has at least one card to work with.
    if (cards.empty()) {
        closeSwitcher();
        return;
    }
    const std::vector<uint32_t> before = windowIDs(currentWindows);
    const ThumbnailsByWindowID thumbnails = currentThumbnailsByWindowID();
    const std::optional<uint32_t> preferred = selectedWindowID();
    const std::vector<AXWindowInfo> fresh = distinctCards(cards);
    // The comparison includes the order: 7, 9 turning into 9, 7 reflows although no window came or
    // went. Comparing the deduplicated list keeps a repeated window number in the input from
    // causing a reflow.
    if (windowIDs(fresh) == before) {
        replaceCards(fresh, thumbnails, preferred);
        reloadSwitcherContent(false);
    } else {
        reflowPanelForClose(fresh, thumbnails, preferred);
    }
    // Runs after either branch, once the new cards have been handed over, and passes the window
    // numbers from before the refresh.
    thumbnailCapturePart->captureMissingThumbnails(std::set<uint32_t>(before.begin(), before.end()));
}

void AppWindowSwitcher::traceRefresh(const QString& cause, const std::vector<uint32_t>& before, bool reflow)
{
    // Call this after the cards are replaced, with the window numbers saved beforehand, since the
    // new ones are read from currentWindows. Before 1, 2, 3 and after 2, 3, 4 reports 4 as added
    // and 1 as removed; a mere change of order reports both lists empty.
    if (!sessionTrace) return;
    const std::vector<uint32_t> after = windowIDs(currentWindows);
    const std::set<uint32_t> beforeSet(before.begin(), before.end());
    const std::set<uint32_t> afterSet(after.begin(), after.end());
    ValueArray added, removed;
    for (uint32_t wid : after)
        if (!beforeSet.contains(wid)) added.push_back(Value(int64_t(wid)));
    for (uint32_t wid : before)
        if (!afterSet.contains(wid)) removed.push_back(Value(int64_t(wid)));
    sessionTrace(SwitcherSessionEvent::refreshed, ValueDict{{QStringLiteral("cause"), Value(cause)},
                                                            {QStringLiteral("added"), Value(added)},
                                                            {QStringLiteral("removed"), Value(removed)},
                                                            {QStringLiteral("reflow"), Value(reflow)}});
}

} // namespace velmor
