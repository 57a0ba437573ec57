// `dump pasteboard`: what the C key left there (`trace actions` is in WindowActionTraceCommands.cpp);
// `pasteboard set text="…"|clear`: what another app leaves there.

#include "platform/sim/MemoryPasteboard.h"
#include "platform/system/Pasteboard.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"

namespace velmor::scenario {

namespace {

// Works on the pasteboard that `system::pasteboard()` returns, not on anything in the scenario
// context, so a change shows in the next `dump pasteboard`.
const CommandRegistrar pasteboardCommand("pasteboard", [](ScenarioContext&, const ScriptLine& line) {
    const QString sub = line.subcommand({QStringLiteral("set"), QStringLiteral("clear")});
    // The cast succeeds only when the simulation's in-memory pasteboard is in use. With any other
    // one the command throws before it changes anything.
    auto* memory = dynamic_cast<sim::MemoryPasteboard*>(&system::pasteboard());
    if (!memory) throw ScriptError(QStringLiteral("pasteboard: the run has no pasteboard of its own"));
    if (sub == QLatin1String("set")) {
        line.allowOnly({QStringLiteral("text")}, {}, 1);
        memory->place(line.required(QStringLiteral("text")));
    } else {
        line.allowOnly({}, {}, 1);
        // `std::nullopt` stands for no text at all, while `set` passes a string. The dump keeps
        // the two apart as null and a string.
        memory->place(std::nullopt);
    }
});

// Unlike the command, the dump also accepts a pasteboard that is not the simulation's: `string` is
// still read, and only `changeCount` becomes null.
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
