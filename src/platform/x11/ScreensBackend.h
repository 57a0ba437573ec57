#pragma once
#include "platform/screens/Service.h"

#include <QColor>
#include <QPoint>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmor::x11 {

// The session's screens as Qt reads them from the X server (RandR, and _NET_WORKAREA for the visible
// frames), in screen coordinates: y up from the primary's lower-left corner, the primary first.
// A monitor added or removed, a new primary, a screen's frame or its work area changed: each burst
// of such changes posts kApplicationDidChangeScreenParameters once, on main, with a log line.
// The appearance follows the application palette, which the desktop's platform theme sets: dark
// when its window colour is darker than its text, else light; the accent colour is the palette's
// highlight when the desktop gave a palette of its own, else the default one. A palette change
// that changes either posts kAppearanceDidChange. The scroller style (no X11 notion) comes from the
// backend installed before. Needs a Qt GUI application; main thread, reads from any thread.
//
// The main screen is the key window's (one of ours, as the window model has it: a key panel, or a
// window of ours with the focus), else the screen with the pointer: where the user is. The
// pointer's place comes from `recentPointer` (root coordinates, where a key press just reported it)
// when it knows, else from the server.
class ScreensBackend final : public screens::Service {
public:
    explicit ScreensBackend(screens::Service& fallback, std::function<std::optional<QPoint>()> recentPointer = {});
    ~ScreensBackend() override;

    std::vector<screens::Screen> screens() override;
    std::optional<screens::Screen> mainScreen() override;
    screens::Appearance effectiveAppearance() override;
    QColor accentColor() override;
    screens::ScrollerStyle preferredScrollerStyle() override { return fallback.preferredScrollerStyle(); }

private:
    class Watch;
    void screensChanged();
    void readAppearance(bool announce);
    // Which of `all` the main screen is; main thread.
    size_t mainScreenIndex(const std::vector<screens::Screen>& all) const;

    screens::Service& fallback;
    std::function<std::optional<QPoint>()> recentPointer;
    std::unique_ptr<Watch> watch;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool screenChangePending = false;
    mutable std::mutex mutex; // the appearance and mainIndex, read from any thread
    screens::Appearance appearance = screens::Appearance::light;
    QColor accent = screens::defaultAccentColor();
    size_t mainIndex = 0; // of the main screen main found last, in screens()' order
};

} // namespace velmor::x11
