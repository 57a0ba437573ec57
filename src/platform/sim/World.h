#pragma once
#include "platform/events/ModifierFlags.h"
#include "platform/screens/Appearance.h"
#include "platform/screens/ScrollerStyle.h"
#include "platform/sim/DockState.h"
#include "platform/sim/Effects.h"
#include "platform/sim/WorldTypes.h"
#include "platform/system/LoginItem.h"
#include "platform/system/OperatingSystemVersion.h"

#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace velmor::sim {

// The state of the simulated desktop: displays and their Spaces, applications, windows in z-order,
// and the few system facts the services report. Plain data with the rules that derive what the
// services show (on screen, ordered out, tags, published elements) and the changes a user or an app
// makes. Owned by sim::Desktop, which guards it with one lock; changes report what they set off
// through Effects, delivered after the lock is released.
class World {
public:
    // --- State ---
    std::vector<Display> displays; // the first is the primary
    std::map<uint64_t, Space> spaces;
    std::vector<App> apps;       // launch order; terminated apps stay, flagged
    std::vector<Window> windows; // z-order, front first; closed windows stay only while lingering
    std::optional<int32_t> activePid;
    std::vector<int32_t> activationOrder; // most recent last
    std::optional<uint32_t> mainDisplayId;
    int32_t ownPid = 0;

    bool trusted = true;
    bool screenRecording = true;
    int trustPromptCount = 0;
    std::optional<float> systemMessagingTimeout; // unset: 6 s
    double spaceSwitchDelay = 0.35; // the Space switch a front-process request sets off; < 0: never

    system::OperatingSystemVersion osVersion{15, 5, 0};
    // Our own bundle's version strings ("CFBundleShortVersionString", "CFBundleVersion"; empty:
    // the key is missing) and display names (none: missing).
    QString ownShortVersion = QStringLiteral("1.0.0");
    QString ownBundleVersion = QStringLiteral("1");
    std::optional<QString> ownDisplayName;
    std::optional<QString> ownLocalizedDisplayName;
    QStringList preferredLanguages{QStringLiteral("zh-Hans-CN")};
    bool launchedAsLoginItem = false;
    system::LoginItemStatus loginItemStatus = system::LoginItemStatus::notRegistered;
    bool loginItemNeedsApproval = false; // registering lands in requiresApproval
    events::ModifierFlags modifierFlags = 0;
    screens::Appearance appearance = screens::Appearance::light;
    QColor accentColor = screens::defaultAccentColor();
    // A trackpad user's default.
    screens::ScrollerStyle scrollerStyle = screens::ScrollerStyle::overlay;
    std::map<QString, QString> installedBundles; // bundle id → .app path
    std::map<QString, LaunchWindow> launchWindows; // bundle id → the window a launch from it opens
    DockState dock;

    uint64_t nextLaunchToken = 1;
    // Raised by every change made through Desktop::mutate, so answers built from the world can be
    // kept until it changes.
    uint64_t revision = 0;

    // --- Lookups ---
    App* liveApp(int32_t pid);
    const App* liveApp(int32_t pid) const;
    const App* appByToken(uint64_t token) const;
    Window* window(uint32_t wid);
    const Window* window(uint32_t wid) const;
    const Display* display(uint32_t id) const;
    Display* display(uint32_t id);
    const Display* displayOfSpace(uint64_t space) const;
    // The display of the window's first Space, else the primary.
    Display* displayOfWindow(const Window& w);
    const Display* displayOfWindow(const Window& w) const;
    uint32_t nextFreeWid() const;
    int32_t nextFreePid() const;

    // --- Derived facts ---
    bool isSpaceCurrent(uint64_t space) const;
    bool isOnCurrentSpace(const Window& w) const;
    bool isOnScreen(const Window& w) const;
    bool isOrderedOut(const Window& w) const; // minimized, or its app hidden
    uint64_t tags(const Window& w) const;
    // Whether the window's element answers calls (-25202 otherwise).
    bool elementAnswers(const Window& w) const;
    // What "AXWindows" publishes, front to back.
    std::vector<const Window*> publishedWindows(const App& app) const;
    // The app's focused (and main) window: its frontmost published window that is not minimized.
    const Window* focusedWindow(const App& app) const;
    float messagingTimeout(const App& app) const;

    // --- Changes ---
    // Applies a request an app accepted as its knob says: at once, after a while, or never.
    void apply(Honour honour, double lateDelay, Effects& fx, const std::function<void(World&, Effects&)>& change);
    App& launch(App app, bool frontmost, Effects& fx);
    Window& open(Window w, Effects& fx);
    // A new ordinary window of the app on the primary display's current Space, in front.
    Window& openNewWindow(int32_t pid, const QString& title, Effects& fx);
    // The app was asked to reopen: when it shows no window (none that is open and not minimized) it
    // reacts as its behaviour says.
    void reopen(App& app, Effects& fx);
    // The window a launch from this bundle opens, scheduled for the launched app.
    void scheduleLaunchWindow(const App& app, Effects& fx);
    void activate(int32_t pid, Effects& fx);
    // To the front of everything, or only of its own app's windows.
    void raise(uint32_t wid);
    void raiseWithinApp(uint32_t wid);
    void minimize(Window& w, Effects& fx);
    void restore(Window& w, Effects& fx);
    void close(uint32_t wid, Linger linger, bool answersSingleQuery, Effects& fx);
    void hide(App& app, Effects& fx);
    void unhide(App& app, Effects& fx);
    void terminate(App& app, Effects& fx);
    void switchSpace(uint64_t space, Effects& fx);
    // A full-screen Space is made (or removed) at once and shown; "AXFullScreen" follows after the
    // app's transition time.
    void enterFullScreen(Window& w, Effects& fx);
    void exitFullScreen(Window& w, Effects& fx);
    void moveToSpaces(Window& w, std::vector<uint64_t> spaces);
    void setTitle(Window& w, const QString& title, Effects& fx);
    void setFrame(Window& w, platform::ServerRect frame, Effects& fx);
    // The element is destroyed and announced; the surface stays (as a window without element).
    void destroyElement(Window& w, Effects& fx);
    // The window gets a new element: old handles answer -25202, fresh ones work.
    void replaceElement(Window& w);
    uint64_t allocateElementId(App& app);

private:
    void activateNext(Effects& fx);
    void bringForward(int32_t pid);
};

} // namespace velmor::sim
