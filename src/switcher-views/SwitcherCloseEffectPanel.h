#pragma once
#include "platform/Geometry.h"
#include "platform/screens/Panel.h"

#include <memory>

namespace velmor {

class SwitcherCloseEffectView;

// The panel a close effect plays in: borderless, non-activating, see-through, without shadow, above
// the switcher panel, letting every click through to what lies under it, on every Space. Its content
// view stacks the snapshot and the effect's own layers. Not shown until ordered front. Main thread.
class SwitcherCloseEffectPanel {
public:
    static constexpr int kLevel = 101;

    explicit SwitcherCloseEffectPanel(const platform::ScreenRect& contentRect);
    ~SwitcherCloseEffectPanel();
    SwitcherCloseEffectPanel(const SwitcherCloseEffectPanel&) = delete;
    SwitcherCloseEffectPanel& operator=(const SwitcherCloseEffectPanel&) = delete;

    screens::Panel& window() { return panel; }
    const screens::Panel& window() const { return panel; }
    SwitcherCloseEffectView& contentView() { return *content; }
    const SwitcherCloseEffectView& contentView() const { return *content; }

private:
    std::unique_ptr<SwitcherCloseEffectView> content;
    screens::Panel panel;
};

} // namespace velmor
