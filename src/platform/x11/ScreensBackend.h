#pragma once
#include "platform/screens/Service.h"

namespace velmor::x11 {

// The session's screens as Qt reads them from the X server (RandR, and _NET_WORKAREA for the visible
// frames), in screen coordinates: y up from the primary's lower-left corner, the primary first.
// The appearance, accent colour and scroller style (no X11 notion) come from the backend installed
// before. Needs a Qt GUI application; main thread.
class ScreensBackend final : public screens::Service {
public:
    explicit ScreensBackend(screens::Service& fallback) : fallback(fallback) {}

    std::vector<screens::Screen> screens() override;
    std::optional<screens::Screen> mainScreen() override;
    screens::Appearance effectiveAppearance() override { return fallback.effectiveAppearance(); }
    QColor accentColor() override { return fallback.accentColor(); }
    screens::ScrollerStyle preferredScrollerStyle() override { return fallback.preferredScrollerStyle(); }

private:
    screens::Service& fallback;
};

} // namespace velmor::x11
