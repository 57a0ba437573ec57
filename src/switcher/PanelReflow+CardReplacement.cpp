// Replacing the open panel's cards: thumbnails travel with their window numbers and the highlight
// stays on its window when it can. Every path that sets the cards keeps each window number once.

#include "switcher/PanelReflow.h"

#include "switcher/PanelReflowHost.h"
#include "switcher/OpenSession.h"

#include <algorithm>
#include <set>

namespace velmor {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

// The set only records which numbers were already seen; the output follows the input order, not
// the set's sorted one. Numbers 7, 3, 7 give 7, 3, with the first 7's data.
std::vector<AXWindowInfo> PanelReflow::distinctCards(const std::vector<AXWindowInfo>& cards)
{
    std::vector<AXWindowInfo> out;
    out.reserve(cards.size());
    std::set<uint32_t> seen;
    for (const AXWindowInfo& card : cards)
        if (seen.insert(card.windowID).second) out.push_back(card);
    return out;
}

std::vector<uint32_t> PanelReflow::windowIDs(const std::vector<AXWindowInfo>& cards)
{
    std::vector<uint32_t> ids;
    ids.reserve(cards.size());
    for (const AXWindowInfo& card : cards) ids.push_back(card.windowID);
    return ids;
}

// A card without a picture still gets an entry, holding an empty optional, so finding a number in
// the map does not mean that a picture exists.
PanelReflow::ThumbnailsByWindowID PanelReflow::currentThumbnailsByWindowID() const
{
    ThumbnailsByWindowID thumbnails;
    const std::vector<AXWindowInfo>& cards = session.cards();
    const std::vector<std::optional<QImage>>& pictures = session.thumbnails();
    // Pairing is by index, so the loop stops at the shorter list and never reads past either one.
    const size_t n = std::min(cards.size(), pictures.size());
    for (size_t i = 0; i < n; ++i) thumbnails.emplace(cards[i].windowID, pictures[i]);
    return thumbnails;
}

std::set<uint32_t> PanelReflow::windowIDsWithThumbnail(const ThumbnailsByWindowID& thumbnails)
{
    std::set<uint32_t> ids;
    for (const auto& [wid, image] : thumbnails)
        if (image) ids.insert(wid);
    return ids;
}

std::optional<uint32_t> PanelReflow::selectedWindowID() const
{
    const int index = session.selectedIndex();
    const std::vector<AXWindowInfo>& cards = session.cards();
    // The negative test must come first: cast to size_t, -1 would become a huge number. With no
    // cards, index 0 also fails here and gives none.
    if (index < 0 || size_t(index) >= cards.size()) return std::nullopt;
    return cards[size_t(index)].windowID;
}

void PanelReflow::replaceCards(const std::vector<AXWindowInfo>& windows, const ThumbnailsByWindowID& thumbnails,
                               std::optional<uint32_t> preferred)
{
    // The pictures are built from this reduced list, not from the input, so both lists handed to
    // the session have the same length and order.
    std::vector<AXWindowInfo> cards = distinctCards(windows);
    std::vector<std::optional<QImage>> pictures;
    pictures.reserve(cards.size());
    for (const AXWindowInfo& card : cards) {
        const auto it = thumbnails.find(card.windowID);
        pictures.push_back(it == thumbnails.end() ? std::nullopt : it->second);
    }
    // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs bounds in
    // order. An old index of 5 with three cards left becomes 2.
    int index = std::clamp(session.selectedIndex(), 0, std::max(0, int(cards.size()) - 1));
    if (preferred) {
        const auto it = std::find_if(cards.begin(), cards.end(),
                                     [&](const AXWindowInfo& card) { return card.windowID == *preferred; });
        // When the preferred window is gone, the clamped index stands, so the highlight stays at
        // its old position or moves to the last card.
        if (it != cards.end()) index = int(it - cards.begin());
    }
    session.replaceCards(std::move(cards), std::move(pictures), index);
}

void PanelReflow::replaceCardsAfterBatchMinimize(const std::vector<AXWindowInfo>& windows,
                                                 const ThumbnailsByWindowID& thumbnails,
                                                 std::optional<uint32_t> preferred)
{
    replaceCards(windows, thumbnails, preferred);
}

void PanelReflow::replaceCardsAfterClose(const std::vector<AXWindowInfo>& windows,
                                         const ThumbnailsByWindowID& thumbnails, std::optional<uint32_t> preferred)
{
    replaceCards(windows, thumbnails, preferred);
}

void PanelReflow::refreshOpenPanelCards(const std::vector<AXWindowInfo>& cards)
{
    if (cards.empty()) {
        host.closeSwitcher();
        return;
    }
    // The numbers, pictures and highlight are read before either branch below changes the session;
    // afterwards the old state could not be recovered.
    const std::vector<uint32_t> before = windowIDs(session.cards());
    const ThumbnailsByWindowID thumbnails = currentThumbnailsByWindowID();
    const std::optional<uint32_t> preferred = selectedWindowID();
    const std::vector<AXWindowInfo> fresh = distinctCards(cards);
    // The comparison includes the order: 4, 9 against 9, 4 takes the reflow. Repeats were dropped
    // first, so 4, 9, 4 against 4, 9 counts as unchanged.
    if (windowIDs(fresh) == before) {
        replaceCards(fresh, thumbnails, preferred);
        host.reloadSwitcherContent(false);
    } else {
        reflowPanelForClose(fresh, thumbnails, preferred);
    }
    // Both branches have replaced the cards by now, since a reflow applies its change before it
    // returns. Passing the old numbers limits the capture to windows that just appeared.
    host.captureMissingThumbnails(std::set<uint32_t>(before.begin(), before.end()));
}

// Call it after the change, with numbers taken before it, because the current cards serve as the
// other side. From 1, 2, 3 to 2, 3, 4 it reports 4 added and 1 removed; a pure reordering reports
// neither.
void PanelReflow::traceRefresh(const QString& cause, const std::vector<uint32_t>& before, bool reflow)
{
    const auto& trace = host.sessionTrace();
    if (!trace) return;
    const std::vector<uint32_t> after = windowIDs(session.cards());
    const std::set<uint32_t> beforeSet(before.begin(), before.end());
    const std::set<uint32_t> afterSet(after.begin(), after.end());
    ValueArray added, removed;
    for (uint32_t wid : after)
        if (!beforeSet.contains(wid)) added.push_back(Value(int64_t(wid)));
    for (uint32_t wid : before)
        if (!afterSet.contains(wid)) removed.push_back(Value(int64_t(wid)));
    trace(SwitcherSessionEvent::refreshed, ValueDict{{QStringLiteral("cause"), Value(cause)},
                                                     {QStringLiteral("added"), Value(added)},
                                                     {QStringLiteral("removed"), Value(removed)},
                                                     {QStringLiteral("reflow"), Value(reflow)}});
}

} // namespace velmor
