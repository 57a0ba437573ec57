#pragma once
// The records of the simulated world. Frames are in server coordinates (y down from the primary
// display's top-left corner), as the window server and accessibility speak.

#include "platform/Geometry.h"
#include "platform/Value.h"
#include "platform/ax/Constants.h"
#include "platform/workspace/ActivationPolicy.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmor::sim {

struct Display {
    uint32_t id = 0;
    platform::ServerRect frame;
    platform::ServerRect visibleFrame;
    double scale = 2;
    double refreshRate = 60;
    QString uuid;
    std::vector<uint64_t> spaces; // in order on the display
    uint64_t currentSpace = 0;
    bool operator==(const Display&) const = default;
};

inline constexpr int64_t kSpaceDesktop = 0;
inline constexpr int64_t kSpaceFullScreen = 4;

struct Space {
    uint64_t id = 0;
    uint32_t displayId = 0;
    int64_t type = kSpaceDesktop;
    std::optional<int32_t> pinnedPid; // brought forward when the Space becomes current
    bool operator==(const Space&) const = default;
};

// How a window's accessibility element behaves: normal; none (a surface without element); stale
// (every call answers -25202); husk (alive but reports a 0×0 size).
enum class ElementKind { normal, none, stale, husk };
// What is left of a closed window: nothing, or a surface that lingers on or off screen.
enum class Linger { none, onScreen, offScreen };
// How an app treats a request it received and accepted.
enum class Honour { yes, ignored, late };
// What an app that shows no window does when it is asked to reopen (the reopen Apple event, the
// reopen script, a workspace open of the running app): restore a minimized window, open a new one,
// or nothing.
enum class ReopenReaction { nothing, restore, newWindow };
// What an app does with the close Apple event: close its front window, or nothing.
enum class CloseEventReaction { front, nothing };
// The window an app launched from a bundle opens by itself, that long after its launch.
struct LaunchWindow {
    QString title;
    double after = 0.5;
    bool operator==(const LaunchWindow&) const = default;
};

// Per-app behaviour knobs.
struct AppBehaviour {
    bool listsAllSpaces = false;      // "AXWindows" lists windows of other Spaces too
    bool hung = false;                // accessibility calls fail with -25204 after the time-out
    bool staleWhileHidden = false;    // window elements answer -25202 while hidden, replaced on unhide
    Honour minimize = Honour::yes;    // "AXMinimized" writes
    Honour hide = Honour::yes;        // hide/unhide requests, and "AXHidden" unless axHidden says
    std::optional<Honour> axHidden;   // "AXHidden" writes; none: as `hide`
    Honour activate = Honour::yes;    // activation requests
    bool raiseHonoured = true;        // "AXRaise" answers 0 either way
    bool closeHonoured = true;        // close button press closes (false: a sheet, the window stays)
    bool supportsCloseAction = false; // the "AXClose" action (most apps lack it)
    double fullScreenTransition = 0.7; // until "AXFullScreen" reads the new state
    double lateDelay = 0.5;           // for Honour::late
    double frameError = 0;            // every written "AXPosition" lands this far right of and below it
    ReopenReaction reopen = ReopenReaction::nothing;
    bool swallowsMinimizedClose = false; // a close press or "AXClose" of a minimized window answers 0 and does nothing
    CloseEventReaction closeEvent = CloseEventReaction::front;
    bool operator==(const AppBehaviour&) const = default;
};

struct App {
    int32_t pid = 0;
    std::optional<QString> bundleId;
    QString name;
    QString path; // the .app folder, as the app sees it (inside the world root on disk)
    workspace::ActivationPolicy policy = workspace::ActivationPolicy::regular;
    bool hidden = false;
    bool terminated = false;
    bool isSelf = false;
    bool enhancedUserInterface = false;
    uint64_t launchToken = 0;
    double launchedAt = 0; // uptime
    uint64_t nextElementId = 2;
    std::optional<float> messagingTimeout;
    AppBehaviour behaviour;
    bool operator==(const App&) const = default;
};

inline constexpr uint64_t kAppElementId = 1;

// How screen capture and every picture of a window see it: its listing in the shareable content and
// the look of its picture.
struct CaptureLook {
    int shareableMissing = 0;     // absent from this many more shareable-content queries
    bool shareableAlways = false; // never listed
    std::optional<platform::ServerRect> shareableFrame; // listed with this frame instead of its own
    bool shareableTwice = false;
    int renderMargin = 0;           // fully transparent border, pixels at its display's scale
    bool renderTransparent = false; // a fully transparent picture
    bool renderNoBuffer = false;    // screenshots come back without a pixel buffer
    int renderVariant = 0;          // another picture of the window (0: its usual one)
    int streamStatus = 0;           // the frame status of its stream frames (complete)
    bool operator==(const CaptureLook&) const = default;
};

struct Window {
    uint32_t wid = 0;
    int32_t pid = 0;
    QString title;
    platform::ServerRect frame;
    int64_t layer = 0;
    double alpha = 1;
    std::vector<uint64_t> spaces;
    bool minimized = false;
    bool fullScreen = false;
    QString role = ax::kAXWindowRole;
    QString subrole = ax::kAXStandardWindowSubrole;
    ElementKind element = ElementKind::normal;
    uint64_t elementId = 0;
    uint64_t closeButtonId = 0; // 0 = no close button
    uint64_t baseTags = 0;      // bit 60 is added while ordered out
    bool closed = false;
    Linger linger = Linger::none;
    bool answersSingleQuery = true; // a lingering surface answers the single-window list query
    platform::ValueDict infoOverrides; // merged into its window-list entry; a none value removes the key
    // While in full screen: where the window came from.
    std::vector<uint64_t> spacesBeforeFullScreen;
    platform::ServerRect frameBeforeFullScreen;
    CaptureLook captureLook;
    // Moved by each drawing a test makes (Desktop::drawOn); none until the first.
    std::optional<uint64_t> contentGeneration;
    bool operator==(const Window&) const = default;
};

} // namespace velmor::sim
