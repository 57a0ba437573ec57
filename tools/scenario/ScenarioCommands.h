#pragma once
// The runner's vocabulary, filled by each subsystem from its own file: a command file under
// tools/scenario/commands/ registers its commands, dumps and traces with static registrars, so adding
// a subsystem's commands never edits a central list.
//
//   static const CommandRegistrar advance("advance", [](ScenarioContext& ctx, const ScriptLine& line) {
//       ctx.environment().fastForwardBy(line.toNumber(line.word(0, "seconds"), "advance"));
//   });
//
// Names the language defines but no subsystem has built yet are registered as planned, with the
// subsystem that will build them; using one gives the error line naming that subsystem. A real
// registration wins over a planned one. Registration happens during static initialisation; lookups
// happen while a script runs (single-threaded, main).

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace velmor::scenario {

class OutputLine;
class ScenarioContext;
class ScriptLine;

using CommandHandler = std::function<void(ScenarioContext&, const ScriptLine&)>;
// Fills the dump line ({"kind":"dump","what":…}) with the subsystem's own field names.
using DumpHandler = std::function<void(ScenarioContext&, const ScriptLine&, OutputLine&)>;
using TraceHandler = std::function<void(ScenarioContext&, bool on)>;
// Output a subsystem streams by itself (toasts shown, say), and stand-ins it installs for the whole
// run: called once the run's system root exists; the function it returns undoes it before the run
// ends (before the per-subsystem states go).
using StreamInstaller = std::function<std::function<void()>(ScenarioContext&)>;

class ScenarioCommands {
public:
    enum class Kind { command, dump, trace };

    static void registerCommand(const QString& name, CommandHandler handler);
    static void registerDump(const QString& what, DumpHandler handler);
    static void registerTrace(const QString& what, TraceHandler handler);
    static void registerStream(const QString& name, StreamInstaller installer);
    // `subsystem` is the folder that will build it ("launcher", "inventory", …).
    static void registerPlanned(Kind kind, const QString& name, const QString& subsystem);

    static const CommandHandler* command(const QString& name);
    static const DumpHandler* dump(const QString& what);
    static const TraceHandler* trace(const QString& what);
    // Every registered stream, by name.
    static std::vector<StreamInstaller> streams();
    // The subsystem a planned name waits for; none when it is built or unknown.
    static std::optional<QString> plannedSubsystem(Kind kind, const QString& name);

    // Every built name of a kind, sorted (for messages).
    static QStringList names(Kind kind);
};

struct CommandRegistrar {
    CommandRegistrar(const QString& name, CommandHandler handler)
    {
        ScenarioCommands::registerCommand(name, std::move(handler));
    }
};

struct DumpRegistrar {
    DumpRegistrar(const QString& what, DumpHandler handler) { ScenarioCommands::registerDump(what, std::move(handler)); }
};

struct TraceRegistrar {
    TraceRegistrar(const QString& what, TraceHandler handler)
    {
        ScenarioCommands::registerTrace(what, std::move(handler));
    }
};

struct StreamRegistrar {
    StreamRegistrar(const QString& name, StreamInstaller installer)
    {
        ScenarioCommands::registerStream(name, std::move(installer));
    }
};

struct PlannedRegistrar {
    PlannedRegistrar(ScenarioCommands::Kind kind, const QStringList& names, const QString& subsystem)
    {
        for (const QString& name : names) ScenarioCommands::registerPlanned(kind, name, subsystem);
    }
};

} // namespace velmor::scenario
