#pragma once
// Window cards: the cards of a panel made from what the system lists. One app's Accessibility
// windows become cards with their titles, states and Spaces; a window of the window server's list
// becomes a card without any Accessibility work (the all-apps aggregation and the prewarms know
// many windows only from there); the user's exclusion rules take cards away. It holds no state:
// the inventory loader, the all-apps aggregation and the prewarms call it directly.

#include "inventory/SkyLight.h"
#include "model/AXWindowInfo.h"
#include "platform/Value.h"
#include "platform/workspace/RunningApplication.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmor {

class WindowCards {
public:
    WindowCards() = delete;

    using WindowPairs = std::vector<std::pair<uint32_t, ax::Element>>;
    // Cards with the windows the build hid: absent surfaces, and ordered-out residue here.
    struct BuiltWindowCards {
        std::vector<AXWindowInfo> cards;
        std::set<uint32_t> hideSet;
        std::set<uint32_t> residueSet;
    };

    // --- One app's windows (WindowCards.cpp) ---
    // One card per window number in the order of `windows` (a repeated number keeps its first pair).
    // With a snapshot no window is asked about on its own. Main thread.
    static BuiltWindowCards buildWindowCards(const workspace::RunningApplication& app, const WindowPairs& windows,
                                             const QString& titleMode, const QString& appName,
                                             const SkyLight::GlobalWindowSnapshot* snapshot);
    // The part before the earliest " - ", " — " or " – ", trimmed; the whole title when that is empty.
    static QString truncatedTitle(const QString& title);
    // Cards on a Space that is not shown get that Space's desktop number.
    static std::vector<AXWindowInfo> assignDesktopIndexes(std::vector<AXWindowInfo> cards,
                                                          const SkyLight::GlobalWindowSnapshot* snapshot);
    // The cards no enabled exclusion rule matches, in their order; label names the listing in the log.
    static std::vector<AXWindowInfo> applyWindowExclusionRules(std::vector<AXWindowInfo> cards, const QString& label);

    // --- The window server's list (WindowCards+WindowInfo.cpp) ---
    // An ordinary, visible window of another running app as a card, or none. Any thread.
    static std::optional<AXWindowInfo> makeWindowInfo(const SkyLight::WindowInfo& entry,
                                                      const SkyLight::GlobalWindowSnapshot& snapshot);
    // The cards the prewarms take: those of the on-screen windows, front-most first, at most `limit`
    // (empty without a snapshot), and the card of one window listed on screen for that process, or none.
    static std::vector<AXWindowInfo> startupPrewarmCandidates(int limit);
    static std::optional<AXWindowInfo> newWindowInfo(uint32_t windowID, int32_t pid);
    // A window's info dictionary from the snapshot when it lists the window, else from the window server.
    static platform::SharedValueDict windowInfoDictionary(uint32_t wid,
                                                          const SkyLight::GlobalWindowSnapshot* snapshot);
};

} // namespace velmor
