#pragma once
#include "platform/Geometry.h"
#include "platform/screens/PropertyAnimation.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmor::screens {

// Style mask bits of our own windows.
inline constexpr uint64_t kStyleBorderless = 0;
inline constexpr uint64_t kStyleNonactivatingPanel = 1ull << 7;     // 0x80
inline constexpr uint64_t kStyleFullSizeContentView = 1ull << 15;   // 0x8000
// Collection behaviour bits: join every Space, and show beside full-screen windows.
inline constexpr uint64_t kCanJoinAllSpaces = 1;
inline constexpr uint64_t kFullScreenAuxiliary = 1ull << 8;
// Window levels in use; a higher level stacks above a lower one.
inline constexpr int kNormalWindowLevel = 0;

// One window of our own (the main window or a panel) as the window model holds it: what headless
// tests and the scenario runner read instead of pixels. Frames are in screen coordinates.
//
// alphaValue and frame are the values last set; while an animation of one runs, the window shows
// (and every read answers, through presentedAt) the animation's value of the moment.
struct WindowState {
    uint32_t windowNumber = 0;
    QString role;                 // what the window is ("mainWindow", "hudToast", …), for dumps
    uint64_t styleMask = kStyleBorderless;
    int level = kNormalWindowLevel;
    uint64_t collectionBehavior = 0;
    double alphaValue = 1;
    platform::ScreenRect frame;
    bool isVisible = false;       // ordered in
    bool isKey = false;
    bool isMain = false;
    bool isMiniaturized = false;
    bool isOpaque = true;
    bool hasShadow = true;
    bool ignoresMouseEvents = false;
    bool drawsNothing = false;    // fully see-through: it is there to take clicks only
    bool isMovable = true;
    bool hidesOnDeactivate = false;
    bool canBecomeKey = false;
    bool canBecomeMain = false;
    uint64_t orderStamp = 0;      // the model's ordering counter at the last order-front
    std::optional<AlphaAnimation> alphaAnimation;
    std::optional<FrameAnimation> frameAnimation;

    // The window as shown at uptime `now`: animated values of the moment, finished animations gone.
    WindowState presentedAt(double now) const
    {
        WindowState shown = *this;
        if (alphaAnimation) {
            shown.alphaValue = alphaAnimation->valueAt(now);
            if (alphaAnimation->isFinished(now)) shown.alphaAnimation.reset();
        }
        if (frameAnimation) {
            shown.frame = frameAnimation->valueAt(now);
            if (frameAnimation->isFinished(now)) shown.frameAnimation.reset();
        }
        return shown;
    }
    bool isAnimating() const { return alphaAnimation || frameAnimation; }

    bool operator==(const WindowState&) const = default;
};

} // namespace velmor::screens
