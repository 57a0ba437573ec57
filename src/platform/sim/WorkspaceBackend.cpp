/*
 * Answers the app's questions about running applications, and carries out its requests on them,
 * from the simulated world. Most calls follow one path: build a Desktop::Call, pass it to
 * desktop.enter, use the scripted answer if there is one or else read the world through withWorld
 * or change it through mutate, then hand arguments and result to desktop.finish. The last field of
 * a Call is true for calls that only read and false for those that ask for a change. Applications
 * leave here as handles of pid and launch token, and later calls find the application again from
 * these.
 */
#include "platform/sim/WorkspaceBackend.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/FileIconPainter.h"
#include "platform/workspace/FileIcons.h"

#include <QFileInfo>

namespace velmor::sim {

using platform::Value;
using platform::ValueDict;
using workspace::ActivationPolicy;
using workspace::ApplicationInfo;
using workspace::RunningApplication;

namespace {

QString workspaceService() { return QStringLiteral("workspace"); }

// The token tells apart two launches that had the same pid, so a handle kept after its application
// ended does not turn into a handle of a later one.
RunningApplication handle(const App& app) { return RunningApplication(app.pid, app.launchToken); }

// The form in which an application appears as a call's result: its pid, or an empty Value for
// none.
Value optionalPid(const std::optional<RunningApplication>& app)
{
    return app ? Value(app->processIdentifier()) : Value();
}

} // namespace

WorkspaceBackend::WorkspaceBackend(Desktop& desktop) : desktop(desktop) {}

// The answer from enter is not used, so a script cannot replace this list.
std::vector<RunningApplication> WorkspaceBackend::runningApplications()
{
    const Desktop::Call call{workspaceService(), QStringLiteral("runningApplications"), {}, std::nullopt, std::nullopt, true};
    desktop.enter(call);
    auto apps = desktop.withWorld([](const World& w) {
        std::vector<RunningApplication> out;
        // Ended applications stay in the world's list, so each walk over it has to leave them out
        // itself.
        for (const App& a : w.apps)
            if (!a.terminated) out.push_back(handle(a));
        return out;
    });
    // Only the number of applications is passed on as the result, not the handles.
    desktop.finish(call, [] { return ValueDict{}; }, Value(static_cast<long long>(apps.size())));
    return apps;
}

// Without a scripted answer this is the live application with the world's active pid. No active
// pid, or one whose application has ended, gives none.
std::optional<RunningApplication> WorkspaceBackend::frontmostApplication()
{
    const Desktop::Call call{workspaceService(), QStringLiteral("frontmostApplication"), {}, std::nullopt, std::nullopt, true};
    std::optional<RunningApplication> app;
    if (auto answer = desktop.enter(call)) {
        // A scripted pid is looked up through runningApplication, which enters and finishes a call
        // of its own inside this one. Both calls therefore go through the desktop, and a script
        // for the inner one counts too. An answer that holds no pid leaves the result empty.
        if (auto pid = answer->value.asInt32()) app = runningApplication(*pid);
    } else {
        app = desktop.withWorld([](const World& w) -> std::optional<RunningApplication> {
            const App* a = w.activePid ? w.liveApp(*w.activePid) : nullptr;
            return a ? std::optional(handle(*a)) : std::nullopt;
        });
    }
    desktop.finish(call, [] { return ValueDict{}; }, optionalPid(app));
    return app;
}

std::optional<RunningApplication> WorkspaceBackend::runningApplication(int32_t pid)
{
    const Desktop::Call call{workspaceService(), QStringLiteral("runningApplication"), {}, pid, std::nullopt, true};
    std::optional<RunningApplication> app;
    // Any scripted answer, whatever it holds, means that no application is found; the world is
    // asked only when there is none.
    if (!desktop.enter(call)) {
        app = desktop.withWorld([&](const World& w) -> std::optional<RunningApplication> {
            const App* a = w.liveApp(pid);
            return a ? std::optional(handle(*a)) : std::nullopt;
        });
    }
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("pid"), Value(pid)}}; }, optionalPid(app));
    return app;
}

std::vector<RunningApplication> WorkspaceBackend::runningApplications(const QString& bundleIdentifier)
{
    const Desktop::Call call{workspaceService(), QStringLiteral("runningApplications"), bundleIdentifier, std::nullopt,
                             std::nullopt, true};
    desktop.enter(call);
    auto apps = desktop.withWorld([&](const World& w) {
        std::vector<RunningApplication> out;
        // An application without a bundle identifier has an empty optional here, which equals no
        // string, so it is never listed.
        for (const App& a : w.apps)
            if (!a.terminated && a.bundleId == bundleIdentifier) out.push_back(handle(a));
        return out;
    });
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("bundleIdentifier"), Value(bundleIdentifier)}}; },
                   Value(static_cast<long long>(apps.size())));
    return apps;
}

std::optional<RunningApplication> WorkspaceBackend::notifiedApplication(const Value& payload)
{
    // The world's notifications carry the pid; they name the latest launch with it, which may have
    // ended by the time the notification arrives (a termination always has).
    const std::optional<int32_t> pid = payload.asInt32();
    // A payload that is not a pid names no application. This lookup does not pass through enter
    // and finish.
    if (!pid) return std::nullopt;
    return desktop.withWorld([&](const World& w) -> std::optional<RunningApplication> {
        // Launches are appended, so walking backwards meets the latest one first. With pid 501 at
        // positions 0 and 3, the handle carries the token of position 3, even if that launch is
        // marked terminated.
        for (auto it = w.apps.rbegin(); it != w.apps.rend(); ++it)
            if (it->pid == *pid) return handle(*it);
        return std::nullopt;
    });
}

// Looks up by token, so it still describes an application that has ended, with its terminated flag
// set. Like notifiedApplication it reads the world directly, without a Desktop::Call.
std::optional<ApplicationInfo> WorkspaceBackend::applicationInfo(const RunningApplication& app)
{
    return desktop.withWorld([&](const World& w) -> std::optional<ApplicationInfo> {
        const App* a = w.appByToken(app.launchToken());
        // Token and pid must both match; a handle that pairs a known token with another pid gets
        // no answer.
        if (!a || a->pid != app.processIdentifier()) return std::nullopt;
        // The active pid alone does not say which launch is meant. Ruling out ended ones first
        // keeps an old launch from reading as active when a later one holds its pid.
        return ApplicationInfo{a->pid,    a->bundleId,    a->name,         a->path, a->policy, a->hidden,
                               a->terminated, !a->terminated && w.activePid == a->pid, true};
    });
}

// Shared path of activate, hide and unhide. True means that a live application took the request,
// not that anything has changed yet: the application's behaviour may delay the change or ignore
// it. The options are passed to finish with an activation but do not affect it.
bool WorkspaceBackend::request(const RunningApplication& app, Request what, uint32_t options)
{
    // Indexed by the numeric value of Request, so the names must stay in the order of that enum.
    static const char* const names[] = {"activate", "hide", "unhide"};
    const int32_t pid = app.processIdentifier();
    const Desktop::Call call{workspaceService(), QString::fromLatin1(names[int(what)]), {}, pid, std::nullopt, false};
    bool accepted = false;
    if (auto answer = desktop.enter(call)) {
        // Only a scripted value that reads as true accepts the request; a status or an empty
        // answer refuses it. Either way the world stays as it is.
        accepted = answer->kind == FaultAnswer::Kind::value && answer->value.asBool().value_or(false);
    } else {
        accepted = desktop.mutate([&](World& w, Effects& fx) {
            const App* a = w.appByToken(app.launchToken());
            if (!a || a->terminated) return false;
            const AppBehaviour b = a->behaviour;
            // Unhiding follows the same behaviour setting as hiding. The change may run later,
            // after this method has returned, so it captures the pid and looks the application up
            // again instead of keeping a pointer into the world. If the application has ended by
            // then, nothing happens.
            w.apply(what == Request::activate ? b.activate : b.hide, b.lateDelay, fx, [pid, what](World& x, Effects& f) {
                App* live = x.liveApp(pid);
                if (!live) return;
                if (what == Request::activate) x.activate(pid, f);
                else if (what == Request::hide) x.hide(*live, f);
                else x.unhide(*live, f);
            });
            return true;
        });
    }
    desktop.finish(
        call,
        [&] {
            ValueDict d{{QStringLiteral("pid"), Value(pid)}};
            if (what == Request::activate) d.emplace(QStringLiteral("options"), Value(options));
            return d;
        },
        Value(accepted));
    return accepted;
}

bool WorkspaceBackend::activate(const RunningApplication& app, uint32_t options)
{
    return request(app, Request::activate, options);
}
bool WorkspaceBackend::hide(const RunningApplication& app) { return request(app, Request::hide, 0); }
bool WorkspaceBackend::unhide(const RunningApplication& app) { return request(app, Request::unhide, 0); }

bool WorkspaceBackend::openURL(const QString& url)
{
    const Desktop::Call call{workspaceService(), QStringLiteral("openURL"), {}, std::nullopt, std::nullopt, false};
    // Succeeds unless a script says otherwise; a scripted answer that is not a boolean counts as a
    // failure.
    bool opened = true;
    if (auto answer = desktop.enter(call)) opened = answer->value.asBool().value_or(false);
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("url"), Value(url)}}; }, Value(opened));
    return opened;
}

std::optional<QString> WorkspaceBackend::urlForApplication(const QString& bundleIdentifier)
{
    const Desktop::Call call{workspaceService(), QStringLiteral("urlForApplication"), {}, std::nullopt, std::nullopt, true};
    std::optional<QString> path;
    if (auto answer = desktop.enter(call)) {
        path = answer->value.asString();
    } else {
        path = desktop.withWorld([&](const World& w) -> std::optional<QString> {
            // An installed bundle wins over the path of an application in the list.
            if (auto it = w.installedBundles.find(bundleIdentifier); it != w.installedBundles.end()) return it->second;
            // Ended applications count here as well, since their path remains known.
            for (const App& a : w.apps)
                if (a.bundleId == bundleIdentifier && !a.path.isEmpty()) return a.path;
            return std::nullopt;
        });
    }
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("bundleIdentifier"), Value(bundleIdentifier)}}; },
                   path ? Value(*path) : Value());
    return path;
}

// Tries running applications first and installed bundles second, so opening something that already
// runs does not start a second copy. The outcome is an application, an error, or neither when a
// script answers with a value.
void WorkspaceBackend::openApplication(const QString& path, const workspace::OpenConfiguration& configuration,
                                       workspace::OpenCompletion completion)
{
    const Desktop::Call call{workspaceService(), QStringLiteral("openApplication"), {}, std::nullopt, std::nullopt, false};
    std::optional<RunningApplication> app;
    std::optional<QString> error;
    if (auto answer = desktop.enter(call)) {
        // A status or none: the open fails; a value: neither app nor error.
        if (answer->kind != FaultAnswer::Kind::value) error = QStringLiteral("The application could not be opened.");
    } else {
        // Both sides of the comparison are made absolute in the same way, so two spellings of one
        // path can match. Only the requested path goes through resolvePath.
        const QString canonical = QFileInfo(desktop.resolvePath(path)).absoluteFilePath();
        app = desktop.mutate([&](World& w, Effects& fx) -> std::optional<RunningApplication> {
            for (const App& a : w.apps) {
                if (a.terminated || QFileInfo(a.path).absoluteFilePath() != canonical) continue;
                // Opening a running app acts as a click on its Dock icon.
                const int32_t pid = a.pid;
                // Activation follows the application's behaviour and may come late or not at all;
                // the reopen below happens regardless, even when the configuration does not ask
                // for activation.
                if (configuration.activates)
                    w.apply(a.behaviour.activate, a.behaviour.lateDelay, fx,
                            [pid](World& x, Effects& f) { x.activate(pid, f); });
                // The loop variable is const, so the entry that reopen may change is fetched again
                // by pid.
                w.reopen(*w.liveApp(pid), fx);
                return handle(*w.liveApp(pid));
            }
            for (const auto& [bundleId, bundlePath] : w.installedBundles) {
                if (QFileInfo(bundlePath).absoluteFilePath() != canonical) continue;
                App launched;
                launched.pid = w.nextFreePid();
                launched.bundleId = bundleId;
                // Only the last suffix is cut off: a bundle named "Some.Tool.app" becomes
                // "Some.Tool".
                launched.name = QFileInfo(bundlePath).completeBaseName();
                launched.path = bundlePath;
                // World::launch assigns the launch token. It has to come before
                // scheduleLaunchWindow and handle, which both read the token.
                const App& started = w.launch(std::move(launched), configuration.activates, fx);
                w.scheduleLaunchWindow(started, fx);
                return handle(started);
            }
            return std::nullopt;
        });
        // Reached without a scripted answer only, when the path is neither a running application
        // nor an installed bundle.
        if (!app) error = QStringLiteral("The application “%1” could not be found.").arg(QFileInfo(path).fileName());
    }
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("path"), Value(path)},
                             {QStringLiteral("activates"), Value(configuration.activates)}};
        },
        app ? Value(app->processIdentifier()) : Value(error.value_or(QString())));
    // The completion runs from the main queue and not inside this call, so a caller can finish its
    // own work first. Everything it needs is captured by value because the locals are gone by
    // then.
    if (completion) dispatch::main().async([completion, app, error] { completion(app, error); });
}

void WorkspaceBackend::willScanInstalledApps()
{
    const Desktop::Call call{workspaceService(), QStringLiteral("scanInstalledApps"), {}, std::nullopt, std::nullopt, true};
    desktop.enter(call);
    desktop.finish(call, [] { return ValueDict{}; }, Value());
}

QImage WorkspaceBackend::iconForFile(const QString& path)
{
    const Desktop::Call call{workspaceService(), QStringLiteral("iconForFile"), path, std::nullopt, std::nullopt, true};
    desktop.enter(call); // a scripted cost only: the workspace always answers a picture
    const QString scriptPath = desktop.scriptPath(path);
    // Existence is checked on the path as given, while the tile is painted from the script path,
    // which is also the one passed to finish.
    const QImage icon = QFileInfo::exists(path) ? paintFileIcon(scriptPath) : workspace::genericFileIcon();
    desktop.finish(
        call, [&] { return ValueDict{{QStringLiteral("path"), Value(scriptPath)}}; },
        Value(ValueDict{{QStringLiteral("width"), Value(icon.width())}, {QStringLiteral("height"), Value(icon.height())}}));
    return icon;
}

int32_t WorkspaceBackend::ownPid() { return desktop.ownPid(); }

void WorkspaceBackend::setOwnActivationPolicy(ActivationPolicy policy)
{
    const Desktop::Call call{workspaceService(), QStringLiteral("setActivationPolicy"), {}, desktop.ownPid(), std::nullopt, false};
    if (!desktop.enter(call)) {
        desktop.mutate([&](World& w, Effects&) {
            // Without a live application of our own in the world, the policy has nowhere to go and
            // the call changes nothing.
            if (App* self = w.liveApp(w.ownPid)) self->policy = policy;
        });
    }
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("policy"), Value(static_cast<int>(policy))}}; }, Value());
}

ActivationPolicy WorkspaceBackend::ownActivationPolicy()
{
    const Desktop::Call call{workspaceService(), QStringLiteral("activationPolicy"), {}, desktop.ownPid(), std::nullopt, true};
    // The starting value is also the answer for scripted input that cannot be read.
    ActivationPolicy policy = ActivationPolicy::prohibited;
    if (auto answer = desktop.enter(call)) {
        // A scripted policy number (0 regular, 1 accessory, 2 prohibited), as a plain number or a
        // value; anything else reads as no policy the app could be shown with.
        const std::optional<int64_t> raw =
            answer->kind == FaultAnswer::Kind::status ? std::optional<int64_t>(answer->status) : answer->value.asInt64();
        // The range check comes before the cast, so the enum only takes numbers it has: 1 becomes
        // accessory, while 3 or -1 leaves prohibited.
        if (raw && *raw >= 0 && *raw <= 2) policy = static_cast<ActivationPolicy>(*raw);
    } else {
        policy = desktop.withWorld([](const World& w) {
            const App* self = w.liveApp(w.ownPid);
            return self ? self->policy : ActivationPolicy::prohibited;
        });
    }
    desktop.finish(call, [] { return ValueDict{}; }, Value(static_cast<int>(policy)));
    return policy;
}

void WorkspaceBackend::activateOwn(bool ignoringOtherApps)
{
    const Desktop::Call call{workspaceService(), QStringLiteral("activateSelf"), {}, desktop.ownPid(), std::nullopt, false};
    // Calls World::activate directly, so the delay or refusal that request honours for
    // applications does not apply to our own. The flag is passed to finish but does not change the
    // outcome.
    if (!desktop.enter(call)) desktop.mutate([](World& w, Effects& fx) { w.activate(w.ownPid, fx); });
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("ignoringOtherApps"), Value(ignoringOtherApps)}}; },
                   Value());
}

bool WorkspaceBackend::isOwnActive()
{
    const Desktop::Call call{workspaceService(), QStringLiteral("isActive"), {}, desktop.ownPid(), std::nullopt, true};
    bool active = false;
    // A scripted answer that is not a boolean reads as inactive. In the world, having no active
    // application also compares as false.
    if (auto answer = desktop.enter(call)) active = answer->value.asBool().value_or(false);
    else active = desktop.withWorld([](const World& w) { return w.activePid == w.ownPid; });
    desktop.finish(call, [] { return ValueDict{}; }, Value(active));
    return active;
}

// A scripted answer does not prevent the handler from running. The world's entry for our
// application is not marked terminated here.
void WorkspaceBackend::terminateOwn()
{
    const Desktop::Call call{workspaceService(), QStringLiteral("terminate"), {}, desktop.ownPid(), std::nullopt, false};
    desktop.enter(call);
    desktop.finish(call, [] { return ValueDict{}; }, Value());
    // Comes last because the handler may end the run; by then the call has been finished.
    if (desktop.terminateHandler) desktop.terminateHandler();
}

} // namespace velmor::sim
