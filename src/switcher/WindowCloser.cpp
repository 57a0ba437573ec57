// The window closer's own state: its making, the forgetting of every single-window close, the press
// of a window's close button, and the link the minimized-window rescue is given, which answers from
// the open session's cards and the closer's confirmations.

#include "switcher/WindowCloser.h"

#include "platform/ax/Accessibility.h"
#include "switcher/CloseBatch.h"
#include "switcher/CloseConfirmation.h"
#include "switcher/WindowCloserHost.h"

namespace velmor {

// Holds a plain reference to the closer, which is sound because the closer owns both the link and
// the rescue that uses it.
class WindowCloser::RescueLink final : public MinimizedCloseRescue::Host {
public:
    explicit RescueLink(WindowCloser& closer) : c(closer) {}

    bool hasPanel() const override { return c.host.hasPanel(); }
    bool isTrackedForCloseRescue(uint32_t wid) const override
    {
        // A confirmation counts whatever its session and even if resolved, so a window whose card
        // has left the panel can still be rescued.
        if (c.host.cardIndex(wid) || c.host.closeBatch().state().closeGhostInfo.contains(wid)) return true;
        return std::any_of(c.closes.closeConfirmationInfos.begin(), c.closes.closeConfirmationInfos.end(),
                           [wid](const std::shared_ptr<CloseConfirmation>& r) { return r->windowID == wid; });
    }
    std::optional<ax::Element> cardElement(uint32_t wid) const override
    {
        // Empty has two meanings for the caller: no such card, or a card without an element.
        const std::optional<size_t> index = c.host.cardIndex(wid);
        return index ? c.host.cards()[*index].window : std::nullopt;
    }
    void markCardUnminimized(uint32_t wid) override
    {
        if (const std::optional<size_t> index = c.host.cardIndex(wid)) c.host.markCardUnminimized(*index);
    }
    void setCardElement(uint32_t wid, const ax::Element& element) override
    {
        if (const std::optional<size_t> index = c.host.cardIndex(wid)) c.host.setCardElement(*index, element);
    }
    void rearmCloseConfirmationTimeout(uint32_t wid, dispatch::Seconds seconds) override
    {
        for (const std::shared_ptr<CloseConfirmation>& record : c.closes.closeConfirmationInfos) {
            // Records of an earlier session keep their time-outs. The first match of this session
            // has its old item cancelled before a new one is armed, so two time-outs do not run
            // for it.
            if (record->windowID != wid || record->sessionGeneration != c.host.sessionGeneration()) continue;
            if (record->timeoutWorkItem) record->timeoutWorkItem->cancel();
            c.armCloseConfirmationTimeout(record, seconds);
            break;
        }
    }

private:
    WindowCloser& c;
};

// The link must exist before the rescue that refers to it; members are built in declaration order
// and destroyed in reverse, so it also outlives the rescue.
WindowCloser::WindowCloser(WindowCloserHost& host)
    : host(host), rescueLink(std::make_unique<RescueLink>(*this)), rescue(*rescueLink),
      self(std::make_shared<WindowCloser*>(this))
{
}

// Clearing the shared pointer's target makes alive() return null even while a callback still holds
// it.
WindowCloser::~WindowCloser()
{
    *self = nullptr;
}

void WindowCloser::resetWindowCloses()
{
    // Items are cancelled before the maps let go of them. Confirmations and the failure count are
    // left as they are.
    for (auto& [wid, item] : closes.pendingCloseWorkItems)
        if (item) item->cancel();
    closes.pendingCloseWorkItems.clear();
    closes.pendingCloseWorkItemDue.clear();
    closes.pendingCloseWindowIDs.clear();
    closes.hiddenClosePreflightWindowIDs.clear();
    rescue.reset();
}

bool WindowCloser::pressCloseButton(const ax::Element& window)
{
    // A missing, null or unpressable button falls through to the window's own close action.
    const ax::AttributeResult button = ax::copyAttribute(window, ax::kAXCloseButtonAttribute);
    if (button.ok()) {
        if (const std::optional<ax::Element> element = button.value.asElement(); element && !element->isNull())
            if (ax::performAction(*element, ax::kAXPressAction) == ax::kAXErrorSuccess) return true;
    }
    return ax::performAction(window, ax::kAXCloseAction) == ax::kAXErrorSuccess;
}

} // namespace velmor
