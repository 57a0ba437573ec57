/*
 * Answers questions about the system, and requests to it, out of the simulated world. A faultable
 * method describes itself in a Call and asks desktop.enter for a scripted answer, which stands in
 * for the world's own; desktop.finish then gets the arguments and the result. sendAppleEvent
 * leaves these steps to desktop.write and supplies only the delivery and the arguments. Plain
 * facts such as the OS version and the folders skip the Call. World state is read through
 * withWorld and changed through mutate.
 */
#include "platform/sim/SystemBackend.h"

#include "platform/sim/Desktop.h"
#include "platform/system/LoginItemStatusName.h"

#include <QDir>
#include <QRegularExpression>

namespace velmor::sim {

using platform::Value;
using platform::ValueDict;
using system::LoginItemStatus;

namespace {

QString systemService() { return QStringLiteral("system"); }

} // namespace

std::optional<system::AppleEvent> SystemBackend::launchAppleEvent()
{
    const bool loginItem = desktop.withWorld([](const World& w) { return w.launchedAsLoginItem; });
    system::AppleEvent event{system::kCoreEventClass, system::kAEOpenApplication, {}};
    // A normal launch leaves the parameters empty; the presence of this one is what tells a
    // login-item launch apart.
    if (loginItem)
        event.parameters[system::keyAEPropData] = system::AppleEvent::enumDescriptor(system::keyAELaunchedAsLogInItem);
    return event;
}

system::OperatingSystemVersion SystemBackend::osVersion()
{
    return desktop.withWorld([](const World& w) { return w.osVersion; });
}

system::ProcessInfo SystemBackend::processInfo()
{
    return desktop.withWorld([](const World& w) {
        system::ProcessInfo info;
        info.pid = w.ownPid;
        // When no live app has the own pid, the name, bundle id and path keep their defaults. The
        // versions and display names below are filled in all the same, as they belong to the world
        // and not to the app.
        if (const App* self = w.liveApp(w.ownPid)) {
            info.processName = self->name;
            info.bundleIdentifier = self->bundleId.value_or(QString());
            info.bundlePath = self->path;
            info.bundleName = self->name;
        }
        info.shortVersionString = w.ownShortVersion;
        info.bundleVersion = w.ownBundleVersion;
        info.displayName = w.ownDisplayName;
        info.localizedDisplayName = w.ownLocalizedDisplayName;
        return info;
    });
}

QStringList SystemBackend::preferredLanguages()
{
    return desktop.withWorld([](const World& w) { return w.preferredLanguages; });
}

QString SystemBackend::cachesDirectory() { return QDir(desktop.homePath()).filePath(QStringLiteral(".cache/Velmor")); }

QString SystemBackend::homeDirectory() { return desktop.homePath(); }

QString SystemBackend::systemPath(const QString& path)
{
    // Only an absolute path is mapped by the desktop; a relative one such as "a/b" comes back
    // unchanged.
    return QDir::isAbsolutePath(path) ? desktop.resolvePath(path) : path;
}

QString SystemBackend::resourcesDirectory()
{
    return desktop.resolvePath(QStringLiteral("/Applications/Velmor.app/Contents/Resources"));
}

std::optional<Value> SystemBackend::synchronizePreferences(const QString& domain)
{
    const Desktop::Call call{systemService(), QStringLiteral("synchronize"), domain, std::nullopt, std::nullopt, true};
    std::optional<Value> root;
    if (auto answer = desktop.enter(call)) {
        if (answer->kind == FaultAnswer::Kind::value && answer->value.asDict()) root = answer->value;
    } else {
        // The qualified call reaches the base class, which does the reading. Without the qualifier
        // this override would call itself without end.
        root = system::Service::synchronizePreferences(domain);
    }
    // The recorded result is only whether a dictionary was obtained, not what it holds.
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("domain"), Value(domain)}}; }, Value(root.has_value()));
    return root;
}

Value SystemBackend::copyPreferenceValue(const QString& domain, const QString& key, const Value& synchronized)
{
    const Desktop::Call call{systemService(), QStringLiteral("copyAppValue"), key, std::nullopt, std::nullopt, true};
    Value value;
    if (auto answer = desktop.enter(call)) {
        if (answer->kind == FaultAnswer::Kind::value) value = answer->value;
    } else {
        // The value comes out of the dictionary the caller passes in, so nothing is read again
        // here; the domain serves only the record.
        value = synchronized[key];
    }
    desktop.finish(call,
                   [&] { return ValueDict{{QStringLiteral("domain"), Value(domain)}, {QStringLiteral("key"), Value(key)}}; },
                   value);
    return value;
}

system::AppleScriptResult SystemBackend::runAppleScript(const QString& source)
{
    const Desktop::Call call{systemService(), QStringLiteral("runAppleScript"), {}, std::nullopt, std::nullopt, false};
    system::AppleScriptResult result;
    if (auto answer = desktop.enter(call)) {
        // The text is set only for a scripted string. A value of another type therefore takes the
        // same branch as a status and becomes an error made from answer->status.
        const std::optional<QString> text =
            answer->kind == FaultAnswer::Kind::value ? answer->value.asString() : std::nullopt;
        if (answer->kind == FaultAnswer::Kind::none) result.created = false;
        else if (!text) result.error = QStringLiteral("{NSAppleScriptErrorNumber = %1}").arg(answer->status);
        else if (text->startsWith(QLatin1String("error: "))) result.error = text->mid(7);
        else result.value = *text;
    } else {
        // The pattern covers the source from start to end, with its line breaks and four-space
        // indents, so a script that differs in layout counts as one that fails to compile. The
        // bundle id may hold neither a quote nor a backslash.
        static const QRegularExpression reopenScript(QStringLiteral(
            "^tell application id \"([^\"\\\\]*)\"\n    reopen\n    activate\nend tell\nreturn \"ok\"$"));
        const QRegularExpressionMatch match = reopenScript.match(source);
        if (!match.hasMatch()) {
            result.error = QStringLiteral("{NSAppleScriptErrorNumber = -2741; NSAppleScriptErrorMessage = \"Expected end of "
                                          "line but found unknown token.\"}");
        } else {
            const QString bundleId = match.captured(1);
            const bool found = desktop.mutate([&](World& w, Effects& fx) {
                for (App& a : w.apps) {
                    // Terminated apps stay in the list, so an ended run of the same bundle id has
                    // to be passed over to reach the running one.
                    if (a.terminated || a.bundleId != bundleId) continue;
                    w.reopen(a, fx);
                    // The activation can run after this call has returned, so it keeps the pid by
                    // value and not a reference into w.apps.
                    const int32_t pid = a.pid;
                    w.apply(a.behaviour.activate, a.behaviour.lateDelay, fx,
                            [pid](World& x, Effects& f) { x.activate(pid, f); });
                    return true;
                }
                return false;
            });
            // The script answers "ok" as soon as a running app was found; whether that app honours
            // the activation does not show in the result.
            if (found) result.value = QStringLiteral("ok");
            else result.error = QStringLiteral("{NSAppleScriptErrorNumber = -1728; NSAppleScriptErrorMessage = "
                                               "\"Can’t get application id \\\"%1\\\".\"}").arg(bundleId);
        }
    }
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("source"), Value(source)}}; },
                   result.value ? Value(*result.value) : Value());
    return result;
}

int32_t SystemBackend::sendAppleEvent(const system::AppleEvent& event, int32_t targetPid, int32_t mode, int32_t timeout)
{
    // The event id, as its four characters, is the call's detail, so a reopen and a close event
    // can be told apart.
    const Desktop::Call call{systemService(), QStringLiteral("sendAppleEvent"), system::fourCharCodeString(event.eventID),
                             targetPid, std::nullopt, false};
    const auto deliver = [&] {
        return desktop.mutate([&](World& w, Effects& fx) -> int32_t {
            App* app = nullptr;
            for (App& a : w.apps)
                if (!a.terminated && a.pid == targetPid) app = &a;
            // The order of the checks decides the status: an unknown event sent to a process that
            // is not running answers kAEProcessNotFound, not kAEEventNotHandled.
            if (!app) return system::kAEProcessNotFound;
            if (event.eventClass != system::kCoreEventClass) return system::kAEEventNotHandled;
            if (event.eventID == system::kAEReopenApplication) {
                w.reopen(*app, fx);
                return 0;
            }
            if (event.eventID != system::kAECloseApplicationWindow) return system::kAEEventNotHandled;
            // The event was delivered even if the app does nothing with it, so the status is 0.
            // The same holds when the app has no focused window; a sender cannot learn from the
            // status whether a window closed.
            if (app->behaviour.closeEvent == CloseEventReaction::nothing) return 0;
            const Window* front = w.focusedWindow(*app);
            if (front) w.close(front->wid, Linger::none, true, fx);
            return 0;
        });
    };
    return desktop.write(call, deliver, [&] {
        ValueDict params;
        // Each parameter is recorded under its keyword, with its bytes in hex: the bytes 01 and ff
        // become "01ff".
        for (const auto& [keyword, descriptor] : event.parameters)
            params.emplace(system::fourCharCodeString(keyword),
                           Value(ValueDict{{QStringLiteral("type"), Value(system::fourCharCodeString(descriptor.type))},
                                           {QStringLiteral("data"), Value(QString::fromLatin1(descriptor.data.toHex()))}}));
        return ValueDict{{QStringLiteral("class"), Value(system::fourCharCodeString(event.eventClass))},
                         {QStringLiteral("id"), Value(system::fourCharCodeString(event.eventID))},
                         {QStringLiteral("pid"), Value(targetPid)},
                         {QStringLiteral("params"), Value(params)},
                         {QStringLiteral("mode"), Value(mode)},
                         {QStringLiteral("timeout"), Value(timeout)}};
    });
}

LoginItemStatus SystemBackend::loginItemStatus()
{
    const Desktop::Call call{systemService(), QStringLiteral("loginItemStatus"), {}, std::nullopt, std::nullopt, true};
    // Read before the scripted answer is looked at, so the world's status stands when there is no
    // answer, when it is not a value, or when it names none of the four states below.
    LoginItemStatus status = desktop.withWorld([](const World& w) { return w.loginItemStatus; });
    // A scripted answer names the status the service reports.
    if (const auto answer = desktop.enter(call); answer && answer->kind == FaultAnswer::Kind::value) {
        for (LoginItemStatus s : {LoginItemStatus::notRegistered, LoginItemStatus::enabled,
                                  LoginItemStatus::requiresApproval, LoginItemStatus::notFound})
            if (answer->value.asString() == system::rawValue(s)) status = s;
    }
    desktop.finish(call, [] { return ValueDict{}; }, Value(system::rawValue(status)));
    return status;
}

system::LoginItemResult SystemBackend::changeLoginItem(bool enable)
{
    const Desktop::Call call{systemService(), enable ? QStringLiteral("registerLoginItem") : QStringLiteral("unregisterLoginItem"),
                             {}, std::nullopt, std::nullopt, false};
    system::LoginItemResult result{true, {}};
    if (auto answer = desktop.enter(call)) {
        // A scripted answer of whatever kind fails the change and leaves the world's status as it
        // was. A string becomes the error text; otherwise the general message is used.
        result = {false, answer->value.asString().value_or(QStringLiteral("The operation couldn’t be completed."))};
    } else {
        desktop.mutate([&](World& w, Effects&) {
            // Registering succeeds even when approval is still needed: the result is ok while the
            // status becomes requiresApproval, so a caller has to ask loginItemStatus whether the
            // item is enabled. Unregistering ends in notRegistered from whichever state it starts.
            if (!enable) w.loginItemStatus = LoginItemStatus::notRegistered;
            else w.loginItemStatus = w.loginItemNeedsApproval ? LoginItemStatus::requiresApproval : LoginItemStatus::enabled;
        });
    }
    desktop.finish(call, [] { return ValueDict{}; },
                   result.ok ? Value(true) : Value(ValueDict{{QStringLiteral("error"), Value(result.error)}}));
    return result;
}

system::LoginItemResult SystemBackend::registerLoginItem() { return changeLoginItem(true); }
system::LoginItemResult SystemBackend::unregisterLoginItem() { return changeLoginItem(false); }

} // namespace velmor::sim
