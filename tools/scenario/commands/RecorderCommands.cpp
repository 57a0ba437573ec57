// The simulation's recorder: `dump calls` shows the calls since the previous `dump calls`, and
// `trace reads on|off` adds reads to what it records (and so to the streamed call lines).

#include "platform/sim/Desktop.h"
#include "scenario/CallJson.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptLine.h"

#include <QJsonArray>

namespace velmor::scenario {

namespace {

struct CallsCursor {
    size_t next = 0;
};

const DumpRegistrar calls("calls", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    const std::vector<sim::CallRecord> all = ctx.desktop().recorder().calls();
    auto& cursor = ctx.state<CallsCursor>();
    QJsonArray list;
    for (size_t i = std::min(cursor.next, all.size()); i < all.size(); ++i) list.append(callObject(all[i]));
    cursor.next = all.size();
    out.add(QStringLiteral("calls"), list);
});

const TraceRegistrar reads("reads", [](ScenarioContext& ctx, bool on) { ctx.desktop().recorder().setTraceReads(on); });

} // namespace

} // namespace velmor::scenario
