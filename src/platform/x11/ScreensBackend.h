#pragma once
#include "platform/screens/Service.h"

#include <QColor>

#include <memory>
#include <mutex>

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
class ScreensBackend final : public screens::Service {
public:
    explicit ScreensBackend(screens::Service& fallback);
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

    screens::Service& fallback;
    std::unique_ptr<Watch> watch;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool screenChangePending = false;
    mutable std::mutex mutex; // the appearance, read from any thread
    screens::Appearance appearance = screens::Appearance::light;
    QColor accent = screens::defaultAccentColor();
};

} // namespace velmor::x11
