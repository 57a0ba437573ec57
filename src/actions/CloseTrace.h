#pragma once
// Where the close path reports its steps (a request and its refusals, the hidden-app preflight, a
// registration, a press, an optimistic close, its death checks, finalisation or failure, the effect
// pump, the batch's tail and landing, recovery and the failure toast) to whoever watches: the
// scenario runner's close trace, tests. Nothing is built while nobody watches. One per composition
// root; any thread.

#include "services/EventTraceChannel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class SwitcherCloseEffectToken;

class CloseTrace : public EventTraceChannel {
public:
    // How the watcher numbers the close effects it shows; none while nobody numbers them.
    using EffectIds = std::function<std::optional<int>(const std::shared_ptr<SwitcherCloseEffectToken>&)>;

    static CloseTrace& shared();
    // One event of a window: its number under "wid" with the further fields.
    static void window(const QString& event, uint32_t wid, const std::function<platform::ValueDict()>& more = {});
    // One step of a close batch (no window): its phase and the batch's generation.
    static void batch(const QString& phase, int generation);
    // One step of a window's close effect: its phase, the reason of a skip and, under "id", the
    // effect as the watcher numbers it (null with no effect, as for a skip, or no numbering).
    static void effect(const QString& phase, uint32_t wid, const std::shared_ptr<SwitcherCloseEffectToken>& token,
                       const QString& reason = {});

    // Main thread, as the effects are.
    void setEffectIds(EffectIds ids) { effectIds = std::move(ids); }

private:
    EffectIds effectIds;
};

} // namespace velmor
