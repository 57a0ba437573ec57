#pragma once
// The switcher's toasts: its only words to the user, for refused or empty requests. Each is one
// centred toast that stays 1.5 s above the switcher panel; further ones stack under the same id.
// They hold no state and may be called from any thread.

#include "toasts/HUDConfig.h"

namespace velmor {

class SwitcherToasts {
public:
    SwitcherToasts() = delete;

    // Shows one toast: at once on main, from any other thread on main shortly after.
    static void showSwitcherHUD(const HUDConfig& config);
    // The switcher's four messages, built on the calling thread (any) with the theme of that moment.
    static void showCrossSpaceBlockedHUD();
    static void showSkippedOtherSpaceWindowsHUD(int count);
    static void showNoOpenWindowsHUD();
    static void showNoWindowsOnCurrentSpaceHUD();
    // The C key's answers: the window's features copied, or no card to take them from.
    static void showExclusionFeaturesCopiedHUD();
    static void showNoCardToCaptureHUD();
    // The windows a batch close could not close.
    static void showCloseFailuresHUD(int count);
    static void showLaunchFailedHUD();
    // Glass while "switcher.glassPanelEnabled" is on, else dark or light as the app's appearance is.
    static HUDMessageTheme switcherHUDTheme();
    static constexpr int kSwitcherHUDLevel = 102; // above the panel (101), below the split popups (103)
};

} // namespace velmor
