// The window actions' side of the scenario language: `trace actions` (the roads a focus takes, the
// frontmost check after it, each launch poll and the reopen fallback) and `dump pasteboard` (what the
// C key left there).

#include "actions/ActionTrace.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/system/Pasteboard.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptLine.h"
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

const DumpRegistrar pasteboardDump("pasteboard", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    system::Pasteboard& board = system::pasteboard();
    const std::optional<QString> text = board.string();
    out.add(key("string"), text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null));
    const auto* memory = dynamic_cast<const sim::MemoryPasteboard*>(&board);
    out.add(key("changeCount"), memory ? QJsonValue(memory->changeCount()) : QJsonValue(QJsonValue::Null));
});

} // namespace

} // namespace velmor::scenario
