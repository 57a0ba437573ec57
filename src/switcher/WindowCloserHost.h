#pragma once
#include "model/AXWindowInfo.h"
#include "platform/ax/Element.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmor {

class CloseBatch;

// What the window closer asks of the rest of the switcher: the open session's cards and selection,
// the frame of a card action, the toasts it shows and the close batch its successful closes join.
// Given to the closer when it is made; the switcher implements it and outlives the closer. Main
// thread.
class WindowCloserHost {
public:
    virtual ~WindowCloserHost() = default;

    // --- The open session ---
    virtual bool hasPanel() const = 0;
    // Raised at each opening.
    virtual int sessionGeneration() const = 0;
    virtual const std::vector<AXWindowInfo>& cards() const = 0; // display order
    virtual int selectedIndex() const = 0;
    virtual std::optional<uint32_t> selectedWindowID() const = 0;
    virtual std::optional<size_t> cardIndex(uint32_t wid) const = 0;
    // The card at that index takes this element / shows its window back on screen.
    virtual void setCardElement(size_t index, const ax::Element& element) = 0;
    virtual void markCardUnminimized(size_t index) = 0;
    // One step of the highlight, skipping cards busy closing.
    virtual void moveSelection(int direction) = 0;
    virtual void closeSwitcher() = 0;
    virtual bool isWindowOnOtherSpace(uint32_t wid, std::optional<int> desktopIndex) const = 0;

    // --- A card action's frame ---
    // On main: names the action with the highlighted card and answers true. Elsewhere: posts the
    // action to main and answers false.
    virtual bool enterCardAction(const QString& name, std::function<void()> action) = 0;
    virtual void consumePendingNavigationCapture() = 0;
    virtual void pauseLiveThumbnailRefresh() = 0;

    // --- Toasts ---
    virtual void showCrossSpaceBlockedHUD() = 0;
    virtual void showCloseFailuresHUD(int count) = 0;

    // --- The close batch ---
    virtual CloseBatch& closeBatch() = 0;
    virtual const CloseBatch& closeBatch() const = 0;
};

} // namespace velmor
