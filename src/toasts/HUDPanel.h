#pragma once
#include "platform/Geometry.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Panel.h"
#include "toasts/HUDConfig.h"

#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class HUDView;

// One toast on screen: a borderless, non-activating, clear panel without shadow that joins every
// Space and full-screen Space, at its level, fading in when ordered front and out when told. Its
// alpha comes from the dispatch clock, so tests fast-forward a fade and read it. Owned by the window
// manager's list; the timed steps that end it hold it weakly. Main thread.
class HUDPanel {
public:
    static constexpr double kFadeInDuration = 0.15;
    static constexpr double kFadeOutDuration = 0.2;
    static constexpr int kFloatingLevel = 3;
    static constexpr uint64_t kCollectionBehavior = screens::kCanJoinAllSpaces | screens::kFullScreenAuxiliary; // 257

    enum class Phase { fadingIn, shown, fadingOut, orderedOut };

    // `placed` false: no screen to place it on, so the platform centres it.
    HUDPanel(HUDConfig config, platform::ScreenRect frame, bool placed);
    ~HUDPanel();
    HUDPanel(const HUDPanel&) = delete;
    HUDPanel& operator=(const HUDPanel&) = delete;

    const HUDConfig& config() const { return hudConfig; }
    platform::ScreenRect frame() const { return window ? window->frame() : panelFrame; }
    bool isPlaced() const { return placed; }
    int level() const { return hudConfig.level.value_or(kFloatingLevel); }

    double alpha() const;
    Phase phase() const;

    // Alpha 0, in front of everything without activating us, then a fade to 1.
    void orderFrontRegardless();
    // A fade from the current alpha to 0; `completion` runs on main when it has finished.
    void fadeOut(std::function<void()> completion);
    void orderOut();

    // The window and the widget showing the toast while it is on screen; null once ordered out.
    const screens::Panel* panel() const { return window.get(); }
    HUDView* view() const { return widget.get(); }

private:
    double fadeInAlpha(double at) const;
    // The window's alpha animates along the same line as alpha(), in the window model: the platform
    // shows it frame by frame where opacity shows, and its end at once where it does not.
    void fadeWindowTo(double to, double duration);

    HUDConfig hudConfig;
    platform::ScreenRect panelFrame;
    bool placed;
    std::optional<dispatch::Seconds> shownAt;
    std::optional<dispatch::Seconds> fadeOutStartedAt;
    double fadeOutFrom = 1;
    bool orderedOut = false;
    std::unique_ptr<HUDView> widget;
    std::unique_ptr<screens::Panel> window; // declared after the widget it shows, so it goes first
};

} // namespace velmor
