// The switcher's side of its focus-and-launch part: the link the part is given when it is made (the
// app's windows as the loader lists them, the launch's toast), and the switcher's own focus calls.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "platform/workspace/RunningApplication.h"
#include "switcher/FocusAndLaunch.h"
#include "switcher/LoadedWindows.h"
#include "switcher/OpenSession.h"
#include "switcher/SwitcherToasts.h"
#include "switcher/WindowInventory.h"

namespace velmor {

class AppWindowSwitcher::Parts::FocusAndLaunchLink final : public FocusAndLaunch::Host {
public:
    explicit FocusAndLaunchLink(AppWindowSwitcher& switcher) : s(switcher) {}

    void loadAppWindowsAfterLaunch(const workspace::RunningApplication& app,
                                   std::function<void(const LoadedWindows&)> completion) override
    {
        s.windowInventory().loadAppWindows(WindowLoadUse::loadAppWindowsAfterLaunch, s.session().generation(), app,
                                              true, nullptr, std::move(completion));
    }
    void showLaunchFailedHUD() override { SwitcherToasts::showLaunchFailedHUD(); }

private:
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makeFocusAndLaunch(AppWindowSwitcher& s)
{
    focusAndLaunchLink = std::make_shared<FocusAndLaunchLink>(s);
    focusAndLaunchPart = std::make_shared<FocusAndLaunch>(*focusAndLaunchLink);
}

FocusAndLaunch& AppWindowSwitcher::focusAndLaunch() { return *parts->focusAndLaunchPart; }
const FocusAndLaunch& AppWindowSwitcher::focusAndLaunch() const { return *parts->focusAndLaunchPart; }

} // namespace velmor
