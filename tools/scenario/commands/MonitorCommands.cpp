// The window monitor: `monitor …` starts it, opens and closes a panel session over it (the hooks and
// the reconcile suppression the switcher installs), runs its reconciles and asks its close-death
// confirmation; `dump monitor` shows the observed apps with their windows; `trace changes on` streams
// every published change once per receiver. The world's own lines (window, close, minimize, hide,
// switch-space, terminate …) drive its notifications.

#include "inventory/AppWindowMonitor.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/workspace/Workspace.h"
#include "scenario/OutputLine.h"
#include "scenario/ValueJson.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "thumbnails/AXWindowReaders.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmor::scenario {

namespace {

// Registrar objects at namespace scope hand lambdas to the scenario runner, and these lambdas work
// on the one shared AppWindowMonitor, so whatever one script line leaves there is what the next
// line meets. A command checks its words before it touches the monitor. What the monitor reports
// back is written by callbacks that hold a reference to the ScenarioContext, so the context has to
// outlive them. An open session is just two callbacks and a suppression flag on the monitor, and
// the dump reads it back from there.
QString kindText(AppWindowChange::Kind kind)
{
    switch (kind) {
    case AppWindowChange::Kind::created: return key("created");
    case AppWindowChange::Kind::destroyed: return key("destroyed");
    case AppWindowChange::Kind::minimized: return key("minimized");
    case AppWindowChange::Kind::unminimized: return key("unminimized");
    }
    // Reached only by a value outside the four cases. With no default label, a compiler can warn
    // when a new kind has no name here.
    return {};
}

// The launcher wiring's test: a minimized or standard window.
bool switchable(const ax::Element& element)
{
    // The role test must hold either way. After it, being minimized is enough by itself; the
    // standard-window test is asked only about a window that is not minimized.
    return axIsWindowRole(element) && (axWindowIsMinimized(element) || axIsStandardWindow(element));
}

// Splits the comma list and drops empty parts, so `bundles=a,,b` starts the monitor with a and b.
void start(const ScriptLine& line)
{
    line.allowOnly({key("bundles")}, {}, 1);
    QStringList ids;
    for (const QString& id : line.required(key("bundles")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << id.trimmed();
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    // Installed before start, so a window examined while the monitor starts is already judged by
    // this filter.
    monitor.setIsSwitchableWindow(switchable);
    monitor.start(ids);
}

// What the switcher session does to the monitor when its panel opens and closes.
void session(ScenarioContext& ctx, const ScriptLine& line)
{
    // The count is 2 because the line carries two plain words, `session` and the open or close
    // after it; the other subcommands pass 1.
    line.allowOnly({}, {}, 2);
    const QString what = line.word(1, key("open|close"));
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    if (what == key("open")) {
        monitor.suppressReconcileRemoval = true;
        // The handler ignores the change, but it makes onChange non-null, which is what the dump
        // prints as sessionOpen.
        monitor.onChange = [](const AppWindowChange&) {};
        monitor.onApplicationHiddenStateChange = [&ctx](const workspace::RunningApplication& app, bool hidden) {
            OutputLine out(key("monitor"));
            out.add(key("event"), key("hiddenStateChange"));
            out.add(key("pid"), app.processIdentifier());
            out.add(key("hidden"), hidden);
            ctx.write(out);
        };
    } else if (what == key("close")) {
        monitor.onChange = nullptr;
        monitor.onApplicationHiddenStateChange = nullptr;
        // Cleared before the reconcile below, which would otherwise still run with removals
        // suppressed. The hooks are already null by then, so nothing that pass finds reaches the
        // session's callbacks.
        monitor.suppressReconcileRemoval = false;
        if (monitor.isRunning()) monitor.reconcileAllObservedApps();
    } else {
        throw ScriptError(QStringLiteral("monitor session: open or close, not %1").arg(what));
    }
}

void confirmClose(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({key("pid"), key("wid")}, {key("timeout")}, 1);
    const auto pid = static_cast<int32_t>(line.integer(key("pid")));
    const auto wid = static_cast<uint32_t>(line.integer(key("wid")));
    const bool atTimeout = line.hasWord(key("timeout"));
    // Holds pid, wid and the mode by value, so it can still be called after confirmClose has
    // returned; only the context is held by reference.
    auto report = [&ctx, pid, wid, atTimeout](bool died) {
        OutputLine out(key("result"));
        out.add(key("op"), atTimeout ? key("confirmCloseDeathAtTimeout") : key("confirmCloseDeath"));
        out.add(key("pid"), pid);
        out.add(key("wid"), static_cast<qint64>(wid));
        out.add(key("died"), died);
        ctx.write(out);
    };
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    if (atTimeout)
        monitor.confirmCloseDeathAtTimeout(pid, wid, report);
    else
        monitor.confirmCloseDeath(pid, wid, report);
}

const CommandRegistrar monitorCommand("monitor", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString op = line.subcommand({key("start"), key("session"), key("reconcile"), key("reconcile-after-hide"),
                                        key("attach"), key("detach"), key("confirm-close")});
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    if (op == key("start")) return start(line);
    if (op == key("session")) return session(ctx, line);
    if (op == key("confirm-close")) return confirmClose(ctx, line);
    if (op == key("reconcile")) {
        // What a panel closing asks for: every observed app at once, without the Space debounce.
        line.allowOnly({}, {}, 1);
        return monitor.reconcileAllObservedApps();
    }
    // Only the subcommands that name one app get this far: reconcile-after-hide, detach and attach
    // share this check and the pid below.
    line.allowOnly({key("pid")}, {}, 1);
    const auto pid = static_cast<int32_t>(line.integer(key("pid")));
    if (op == key("reconcile-after-hide")) return monitor.reconcileAfterHide(pid);
    if (op == key("detach")) return monitor.detach(pid);
    // Attaching needs the application object and not just its number, so a pid with no running app
    // is a script error here, while detach and reconcile-after-hide pass the pid straight on.
    const auto app = workspace::runningApplication(pid);
    if (!app) throw ScriptError(QStringLiteral("monitor attach: no running app pid=%1").arg(pid));
    monitor.attach(*app, false);
});

const DumpRegistrar monitorDump("monitor", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    const AppWindowMonitor& monitor = AppWindowMonitor::shared();
    QJsonArray watched;
    for (const QString& id : monitor.watchedBundleIDs()) watched.append(id);
    QJsonObject apps;
    for (const auto& [pid, app] : monitor.observedApps()) {
        QJsonArray ordered;
        // Cast because QJsonValue has no constructor for a 32-bit unsigned number and the call
        // would be ambiguous. The array keeps the monitor's own window order, which the object of
        // elements below cannot show.
        for (uint32_t wid : app.orderedWindowIDs) ordered.append(static_cast<qint64>(wid));
        QJsonObject elements;
        for (const auto& [wid, element] : app.windowElements)
            elements.insert(QString::number(wid), static_cast<qint64>(element.elementId()));
        // JSON keys are text, so pid 10 sorts before pid 9. An app without a bundle identifier
        // prints an empty text and keeps its key.
        apps.insert(QString::number(pid), QJsonObject{{key("bundleID"), app.app.bundleIdentifier().value_or(QString())},
                                                      {key("orderedWindowIDs"), ordered},
                                                      {key("windowElements"), elements}});
    }
    out.add(key("isRunning"), monitor.isRunning());
    out.add(key("watchedBundleIDs"), watched);
    out.add(key("sessionOpen"), bool(monitor.onChange));
    out.add(key("suppressReconcileRemoval"), monitor.suppressReconcileRemoval);
    out.add(key("observed"), apps);
});

// Turning the trace on twice replaces the callback, so lines are not doubled. The hook is separate
// from onChange, so tracing leaves sessionOpen in the dump as it was.
const TraceRegistrar changesTrace("changes", [](ScenarioContext& ctx, bool on) {
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    if (!on) {
        monitor.changeTrace = nullptr;
        return;
    }
    monitor.changeTrace = [&ctx](const AppWindowChange& change, const QString& receiver) {
        OutputLine out(key("change"));
        out.add(key("type"), kindText(change.kind));
        out.add(key("pid"), change.app.processIdentifier());
        out.add(key("wid"), static_cast<qint64>(change.windowID));
        out.add(key("to"), receiver);
        ctx.write(out);
    };
});

} // namespace

} // namespace velmor::scenario
