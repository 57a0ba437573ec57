// The switcher's side of its window-inventory part: the link the part is given when it is made (the
// launch and re-open of an app, the capture's early start, the single window's minimize and focus,
// the session the verdict opens and steps), and the hot key's press handed to the part.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/workspace/RunningApplication.h"
#include "switcher/FocusAndLaunch.h"
#include "switcher/ThumbnailCapture.h"
#include "switcher/WindowCommands.h"
#include "switcher/WindowInventory.h"

namespace velmor {

class AppWindowSwitcher::Parts::WindowInventoryLink final : public WindowInventory::Host {
public:
    explicit WindowInventoryLink(AppWindowSwitcher& switcher) : s(switcher) {}

    void launchApplication(const QString& bundleID, const std::optional<QString>& path) override
    {
        s.focusAndLaunch().launchApplication(bundleID, path);
    }
    void reopenApplication(const workspace::RunningApplication& app, const QString& bundleID,
                           const std::optional<QString>& path) override
    {
        s.focusAndLaunch().reopenApplication(app, bundleID, path);
    }
    void prefetchShareableContent() override { ThumbnailCapture::prefetchShareableContent(dispatch::QoS::userInitiated); }
    void minimizeWindowOnQueue(const ax::Element& element, int32_t pid, uint32_t wid) override
    {
        s.windowCommands().minimizeWindowOnQueue(element, pid, wid);
    }
    void focusWindow(const AXWindowInfo& card, const workspace::RunningApplication& app) override
    {
        s.focusAndLaunch().focusWindow(card, app);
    }
    void openSwitcherSession(const workspace::RunningApplication& app, const std::vector<AXWindowInfo>& cards,
                             events::KeyCode triggerKeyCode, events::ModifierFlags triggerModifiers) override
    {
        s.openSwitcherSession(app, cards, triggerKeyCode, triggerModifiers);
    }
    void moveSelection(int direction) override { s.moveSelection(direction); }
    int pressDirection() const override { return AppWindowSwitcher::pressDirection(); }

private:
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makeWindowInventory(AppWindowSwitcher& s)
{
    windowInventoryLink = std::make_shared<WindowInventoryLink>(s);
    windowInventoryPart = std::make_shared<WindowInventory>(*windowInventoryLink);
}

WindowInventory& AppWindowSwitcher::windowInventory() { return *parts->windowInventoryPart; }
const WindowInventory& AppWindowSwitcher::windowInventory() const { return *parts->windowInventoryPart; }

} // namespace velmor
