#pragma once
#include "platform/screens/Service.h"

namespace velmor::sim {

class Desktop;

// The simulated screens: the world's displays in screen coordinates (flipped against the primary).
class ScreensBackend final : public screens::Service {
public:
    explicit ScreensBackend(Desktop& desktop) : desktop(desktop) {}

    std::vector<screens::Screen> screens() override;
    std::optional<screens::Screen> mainScreen() override;
    screens::Appearance effectiveAppearance() override;
    QColor accentColor() override;
    screens::ScrollerStyle preferredScrollerStyle() override;

private:
    Desktop& desktop;
};

} // namespace velmor::sim
