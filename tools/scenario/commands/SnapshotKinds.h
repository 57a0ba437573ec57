#pragma once
// `snapshot KIND … path=FILE [probe=x,y;x,y…]`: each subsystem registers the kinds it renders
// (`snapshot thumbnail`, `snapshot panel`, …; `snapshot kit=NAME …` is the kind "kit") with the arguments and flag words of its own; the
// command itself writes the PNG inside ${ROOT}, probes its pixels and prints the snapshot line.

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

namespace velmor::scenario {

class ScenarioContext;
class ScriptLine;

struct SnapshotKind {
    QStringList keys;  // arguments besides path= and probe=
    QStringList words; // flag words
    // The picture at its pixel size; throws ScriptError when there is nothing to render.
    std::function<QImage(ScenarioContext&, const ScriptLine&)> render;
    // The render checks the line's arguments itself (a kind whose options depend on another
    // argument, as `snapshot kit=NAME` does); keys and words are then unused.
    bool checksItsOwnArguments = false;
};

void registerSnapshotKind(const QString& what, SnapshotKind kind);

struct SnapshotRegistrar {
    SnapshotRegistrar(const QString& what, SnapshotKind kind) { registerSnapshotKind(what, std::move(kind)); }
};

} // namespace velmor::scenario
