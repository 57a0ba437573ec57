/*
 * Keeps the name tables that registrars fill and the runner looks up. Each registration stores its
 * entry under a name, and a second one for the same name replaces the first. Handler lookups
 * return a pointer into the table, or null for a name that isn't there, which can then be checked
 * against the planned names to choose the error.
 */
#include "scenario/ScenarioCommands.h"

#include <map>

namespace velmor::scenario {

namespace {

// The planned table is keyed by kind as well as name, so one word can be planned as both a command
// and a dump without a clash.
struct Tables {
    std::map<QString, CommandHandler> commands;
    std::map<QString, DumpHandler> dumps;
    std::map<QString, TraceHandler> traces;
    std::map<QString, StreamInstaller> streams;
    std::map<std::pair<int, QString>, QString> planned;
};

// Built on first use, so registrars in any translation unit may run in any order.
Tables& tables()
{
    static Tables t;
    return t;
}

template <class Map>
auto* find(Map& map, const QString& name)
{
    // Uses find() rather than operator[], which would insert an empty handler and make an unknown
    // name look built. The pointer stays valid when other names are added, since std::map doesn't
    // move its entries.
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

void ScenarioCommands::registerCommand(const QString& name, CommandHandler handler)
{
    tables().commands[name] = std::move(handler);
}

void ScenarioCommands::registerDump(const QString& what, DumpHandler handler) { tables().dumps[what] = std::move(handler); }

void ScenarioCommands::registerTrace(const QString& what, TraceHandler handler)
{
    tables().traces[what] = std::move(handler);
}

void ScenarioCommands::registerStream(const QString& name, StreamInstaller installer)
{
    tables().streams[name] = std::move(installer);
}

std::vector<StreamInstaller> ScenarioCommands::streams()
{
    std::vector<StreamInstaller> out;
    // Map order sorts these by name, so the result doesn't depend on the order the registrars ran
    // in.
    for (const auto& [name, installer] : tables().streams) out.push_back(installer);
    return out;
}

void ScenarioCommands::registerPlanned(Kind kind, const QString& name, const QString& subsystem)
{
    tables().planned[{static_cast<int>(kind), name}] = subsystem;
}

const CommandHandler* ScenarioCommands::command(const QString& name) { return find(tables().commands, name); }
const DumpHandler* ScenarioCommands::dump(const QString& what) { return find(tables().dumps, what); }
const TraceHandler* ScenarioCommands::trace(const QString& what) { return find(tables().traces, what); }

std::optional<QString> ScenarioCommands::plannedSubsystem(Kind kind, const QString& name)
{
    // The built tables are asked first, so a planned entry left behind after its handler is
    // registered is ignored.
    const bool built = kind == Kind::command ? command(name) != nullptr
                     : kind == Kind::dump    ? dump(name) != nullptr
                                             : trace(name) != nullptr;
    if (built) return std::nullopt;
    auto it = tables().planned.find({static_cast<int>(kind), name});
    if (it == tables().planned.end()) return std::nullopt;
    return it->second;
}

QStringList ScenarioCommands::names(Kind kind)
{
    QStringList out;
    auto collect = [&](const auto& map) {
        for (const auto& entry : map) out << entry.first;
    };
    if (kind == Kind::command) collect(tables().commands);
    if (kind == Kind::dump) collect(tables().dumps);
    if (kind == Kind::trace) collect(tables().traces);
    return out;
}

} // namespace velmor::scenario
