// Application bundles in the world root: "<path>/Contents/Info.plist" written as a real property
// list, and the bundle made known to the workspace under its identifier.

#include "platform/sim/BundleWriter.h"
#include "platform/sim/Desktop.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"

namespace velmor::scenario {

namespace {

// Writes the files first and tells the simulated desktop afterwards, so a failed write stops the
// command before the workspace knows the identifier.
const CommandRegistrar bundle("bundle", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({QStringLiteral("path"), QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("display-name"),
                    QStringLiteral("localized-name"), QStringLiteral("opens-window"), QStringLiteral("opens-after")});
    if (line.has(QStringLiteral("localized-name"))) {
        throw ScriptError(QStringLiteral("bundle localized-name=: not built yet; it comes with the launcher subsystem"));
    }
    const QString path = line.required(QStringLiteral("path"));
    if (!path.endsWith(QLatin1String(".app"))) throw ScriptError(QStringLiteral("bundle: path= must end in .app"));
    // The resolved path is used for writing and installing, while error messages keep the path as
    // the script wrote it.
    const QString resolved = ctx.resolvePath(path);
    sim::BundleWriter::Info info;
    // An id is optional here: without one the property list is still written, but the bundle is
    // not installed in the workspace.
    info.bundleId = line.value(QStringLiteral("id")).value_or(QString());
    info.name = line.required(QStringLiteral("name"));
    info.displayName = line.value(QStringLiteral("display-name")).value_or(QString());
    if (!sim::BundleWriter::write(resolved, info)) throw ScriptError(QStringLiteral("bundle: cannot write %1").arg(path));
    if (!info.bundleId.isEmpty()) ctx.desktop().installBundle(info.bundleId, resolved);
    if (auto title = line.value(QStringLiteral("opens-window"))) {
        // The launch window is stored under the bundle identifier, so there is nothing to attach
        // it to without id=.
        if (info.bundleId.isEmpty()) throw ScriptError(QStringLiteral("bundle opens-window=: needs id="));
        const double after = line.optionalNumber(QStringLiteral("opens-after")).value_or(0.5);
        // Written as a negated comparison so that a NaN, for which after >= 0 is false, is refused
        // along with negative numbers.
        if (!(after >= 0)) throw ScriptError(QStringLiteral("bundle: opens-after= must be 0 or more"));
        ctx.desktop().setLaunchWindow(info.bundleId, sim::LaunchWindow{*title, after});
    } else if (line.has(QStringLiteral("opens-after"))) {
        // A delay without a window would have no effect, so it is reported instead of ignored.
        throw ScriptError(QStringLiteral("bundle: opens-after= goes with opens-window="));
    }
});

} // namespace

} // namespace velmor::scenario
