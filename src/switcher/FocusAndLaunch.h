#pragma once
// The switcher's part that brings a window or an app to the front: the focus roads a confirmed card
// or a hot key ends in (FocusAndLaunch+Focus), and the launch and reopen of an app whose windows the
// part waits for and focuses (FocusAndLaunch+Launch). Focus and launch need each other: a card of an
// app hidden with ⌘H reopens the app, and a launch ends in the focus of its first live window.
//
// It owns the apps launched and not yet settled. It asks the rest of the switcher through its Host,
// given when it is made: the app's windows as the loader lists them, and the launch's toast. The
// switcher makes it, owns it and outlives it.
//
// Main thread, apart from the element lookups and the death checks, which hand their results back
// to main. Delayed steps hold the part weakly: none runs after it went.

#include "model/AXWindowInfo.h"
#include "platform/ax/Element.h"
#include "platform/workspace/RunningApplication.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmor {

struct LoadedWindows;

class FocusAndLaunch {
public:
    // What the part asks of the switcher. Main thread.
    class Host {
    public:
        virtual ~Host() = default;
        // The app's cards as the window loader lists them after a launch; the completion runs on
        // main, before the call returns or later.
        virtual void loadAppWindowsAfterLaunch(const workspace::RunningApplication& app,
                                               std::function<void(const LoadedWindows&)> completion) = 0;
        // The launch failed: the press asked for an app, so silence would look like a lost key.
        virtual void showLaunchFailedHUD() = 0;
    };

    explicit FocusAndLaunch(Host& host);
    ~FocusAndLaunch();
    FocusAndLaunch(const FocusAndLaunch&) = delete;
    FocusAndLaunch& operator=(const FocusAndLaunch&) = delete;

    // --- Focus (FocusAndLaunch+Focus) ---
    // Brings the card's window to the front; returns at once (main thread). A visible card of an app
    // hidden with ⌘H reopens the app instead; a card without an element is resolved in the
    // background first; a same-Space focus is checked once, kFrontmostCheckDelay later.
    void focusWindow(const AXWindowInfo& card, const workspace::RunningApplication& app);
    // Whether focusWindow would reopen the app rather than focus the card: the card is not
    // minimized, its app is hidden and has a bundle identifier.
    static bool takesHiddenAppRoad(const AXWindowInfo& card, const workspace::RunningApplication& app);
    // Not minimized: whether it carries a desktop index. Minimized: whether it has Spaces and none is current.
    static bool isCardOnOtherSpace(const AXWindowInfo& card);
    // Raises the window through Accessibility alone (main, focused, raise, the app's main window,
    // frontmost); only the raise's status is logged.
    static void focusAXWindow(const ax::Element& window, int32_t pid);
    // The first non-minimized standard window the window monitor knows of the app, else its first
    // non-minimized "AXWindow" (logged), else none.
    static std::optional<ax::Element> focusFallbackAXWindow(const workspace::RunningApplication& app);
    static constexpr double kFrontmostCheckDelay = 0.45;

    // --- Launch (FocusAndLaunch+Launch) ---
    // Opens the app and focuses its first live window once it shows (polls 0.2 s apart, at most 20).
    void launchApplication(const QString& bundleID, const std::optional<QString>& path);
    void reopenApplication(const workspace::RunningApplication& app, const QString& bundleID,
                           const std::optional<QString>& path);
    // Launched from a hot key and not yet settled; a second press for one of them opens nothing.
    const std::set<QString>& launchingBundleIDs() const { return launching; }
    static constexpr double launchFocusRetryInterval = 0.2;
    static constexpr int launchFocusMaxAttempts = 20;
    static constexpr double kReopenFallbackDelay = 0.08;

    // --- Test hooks: the state and the steps a test drives on their own ---
    std::set<QString>& launchingBundleIDsForTesting() { return launching; }
    void pollLaunchedAppWindowsForTesting(const workspace::RunningApplication& app, const QString& bundleID,
                                          int attempt)
    {
        pollLaunchedAppWindows(app, bundleID, attempt);
    }
    void handleLaunchPollForTesting(const workspace::RunningApplication& app, const QString& bundleID, int attempt,
                                    const std::vector<AXWindowInfo>& cards, const std::set<uint32_t>& dead)
    {
        handleLaunchPoll(app, bundleID, attempt, cards, dead);
    }

private:
    using Weak = std::weak_ptr<FocusAndLaunch*>;
    static FocusAndLaunch* alive(const Weak& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    // A focus's delayed steps: the element of a card without one, found on the pid's inventory
    // queue (any thread), and the frontmost check after a same-Space focus.
    static void resolveFocusElement(const Weak& weak, const workspace::RunningApplication& app,
                                    const AXWindowInfo& card);
    static void verifyFrontmostAfterFocus(const Weak& weak, const workspace::RunningApplication& app, uint32_t wid,
                                          std::optional<int32_t> frontBefore);

    void pollLaunchedAppWindows(const workspace::RunningApplication& app, const QString& bundleID, int attempt);
    void handleLaunchPoll(const workspace::RunningApplication& app, const QString& bundleID, int attempt,
                          const std::vector<AXWindowInfo>& cards, const std::set<uint32_t>& dead);
    // kReopenFallbackDelay after a reopen: the reopen script when the window monitor knows no live
    // window of the app.
    void reopenFallbackIfNoLiveWindow(const workspace::RunningApplication& app, const QString& bundleID);
    // Runs the reopen script (refused, and nothing run, for an identifier it cannot be built from)
    // and logs its result.
    static void sendReopenScript(const QString& bundleID);
    // The result's string value, or none (logged) when the script cannot be made or fails. Main thread.
    static std::optional<QString> runAppleScript(const QString& source);

    Host& host;
    std::set<QString> launching;
    // Delayed steps and callbacks hold the part weakly through this.
    std::shared_ptr<FocusAndLaunch*> self = std::make_shared<FocusAndLaunch*>(this);
};

} // namespace velmor
