// `trace actions`: the window actions' steps as they happen (the road a focus takes and the
// frontmost check after it, each launch poll and the reopen fallback; a minimize issued, checked,
// retried and its card verified or corrected; a full-screen write with its Space wait and alignment;
// the re-pull of the cards after an action; an app's hide with its confirmation; focus mode's steps).

#include "actions/ActionTrace.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ValueJson.h"

namespace velmor::scenario {

namespace {

const StreamRegistrar actionTraceTeardown("actions", [](ScenarioContext&) -> std::function<void()> {
    return [] { ActionTrace::shared().setSink(nullptr); };
});

const TraceRegistrar actionTrace("actions", [](ScenarioContext& ctx, bool on) {
    if (!on) return ActionTrace::shared().setSink(nullptr);
    ActionTrace::shared().setSink([&ctx](const QString& event, const platform::ValueDict& fields) {
        OutputLine out(key("action"));
        out.add(key("event"), event);
        for (const auto& [k, v] : fields) out.add(k, valueToJson(v));
        ctx.write(out);
    });
});

} // namespace

} // namespace velmor::scenario
