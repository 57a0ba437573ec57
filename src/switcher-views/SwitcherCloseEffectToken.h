#pragma once
#include "platform/dispatch/Dispatch.h"
#include "switcher-views/SwitcherCloseDirection.h"
#include "switcher-views/SwitcherCloseEffectKind.h"

#include <functional>
#include <memory>

namespace velmor {

class SwitcherCloseEffectPanel;
class SwitcherShatterRenderer;

// One played close effect, kept by the caller and, until the effect ends or is cancelled, by the
// list of running effects, so an effect outlives a dropped token. Once cancelled, nothing of the
// effect runs again. Main thread.
class SwitcherCloseEffectToken final {
public:
    // What the steps of one effect share.
    struct SharedState {
        bool startFired = false;   // the start check ran and called onStarted
        bool layerSwapped = false; // the snapshot layer gave way to the effect's own layer
        bool gpuReady = false;     // the renderer presented its static first frame
        std::function<void()> fallbackStart; // armed once the layer wipe is built
    };

    SwitcherCloseEffectToken(SwitcherCloseEffectKind kind, SwitcherCloseDirection direction,
                             std::unique_ptr<SwitcherCloseEffectPanel> panel);
    ~SwitcherCloseEffectToken();
    SwitcherCloseEffectToken(const SwitcherCloseEffectToken&) = delete;
    SwitcherCloseEffectToken& operator=(const SwitcherCloseEffectToken&) = delete;

    // Fields, in order. The panel is kept while it is on screen and goes when the effect ends.
    std::unique_ptr<SwitcherCloseEffectPanel> panel;
    std::shared_ptr<SwitcherShatterRenderer> gpuRenderer;
    dispatch::WorkItemPtr lifespanWorkItem;
    bool cancelled = false;
    bool animationStarted = false;

    // What was played, and the steps' shared state, for inspection.
    const SwitcherCloseEffectKind kind;
    const SwitcherCloseDirection direction;
    SharedState state;

    // Ends the effect, the first time only: stops the lifespan, drops the renderer from the shatter
    // driver, closes the panel and then, with notify, calls the completion.
    void cancel(bool notify, const std::function<void()>& completion = {});
};

} // namespace velmor
