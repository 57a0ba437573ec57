/*
 * Holds a fixed table from service and call name to the kind of the call, and answers lookups in
 * it. The table is built once, on first use, and only read afterwards, so the lookups share it
 * without a lock. Names match exactly, case included. An unknown service or call gives
 * Kind::unknown, false or an empty list, not an error.
 */
#include "platform/sim/CallCatalogue.h"

#include "platform/notifications/NotificationCenter.h"

#include <QHash>

#include <algorithm>

namespace velmor::sim {

namespace {

struct Catalogue {
    // Kept beside the hash because QHash has no defined order; this list holds the services in the
    // order they were first added.
    QStringList services;
    QHash<QString, QHash<QString, CallCatalogue::Kind>> calls; // service → call → kind
};

const Catalogue& catalogue()
{
    using K = CallCatalogue::Kind;
    // A local static is initialised once even when several threads get here together; the others
    // wait until the table is complete.
    static const Catalogue c = [] {
        Catalogue out;
        // May run several times for one service: the service is listed once, and the calls gather
        // in the same inner hash. "events" gets 6 faultable and 8 recorded-only names from two
        // runs, yet one entry in services. A name added twice to a service would keep the kind
        // given last, as insert replaces.
        auto add = [&out](const char* service, K kind, std::initializer_list<QString> names) {
            const QString s = QString::fromLatin1(service);
            if (!out.services.contains(s)) out.services << s;
            for (const QString& n : names) out.calls[s].insert(n, kind);
        };
        add("ax", K::faultable,
            {"createObserver", "addNotification", "removeNotification", "addToMainRunLoop", "removeFromMainRunLoop",
             "createApplication", "createWithRemoteToken", "setMessagingTimeout", "copyAttribute",
             "copyMultipleAttributes", "setAttribute", "performAction", "getPid", "getWindow", "valueCreate",
             "isProcessTrusted", "isProcessTrustedWithOptions"});
        add("windowserver", K::faultable,
            {"mainConnectionID", "copyManagedDisplaySpaces", "displayUUID", "managedDisplayGetCurrentSpace",
             "copySpacesForWindows", "windowQuery", "spaceSetFrontPSN", "setFrontProcessWithOptions",
             "postEventRecordTo", "hwCaptureWindowList", "getProcessForPID", "copyWindowInfo",
             "createDescriptionFromArray"});
        add("events", K::faultable,
            {"installHotKeyHandler", "registerHotKey", "tapCreate", "tapCreateRunLoopSource", "addGlobalMonitor",
             "addLocalMonitor"});
        add("events", K::recordedOnly,
            {"unregisterHotKey", "tapEnable", "runLoopAddSource", "runLoopRemoveSource", "runLoopSourceInvalidate",
             "tapRelease", "tapDisabled", "removeMonitor"});
        // Workspace notifications about an app are faulted under their own names.
        add("workspace", K::faultable,
            {"runningApplications", "frontmostApplication", "runningApplication", "activate", "hide", "unhide",
             "openURL", "urlForApplication", "openApplication", "iconForFile", "setActivationPolicy", "activationPolicy",
             "activateSelf", "isActive", "terminate", "scanInstalledApps", notifications::kWorkspaceDidLaunchApplication,
             notifications::kWorkspaceDidHideApplication, notifications::kWorkspaceDidUnhideApplication,
             notifications::kWorkspaceDidTerminateApplication});
        add("capture", K::faultable,
            {"requestScreenCaptureAccess", "getShareableContent", "captureImage", "addStreamOutput", "startCapture",
             "stopCapture", "streamError"});
        add("system", K::faultable,
            {"loginItemStatus", "registerLoginItem", "unregisterLoginItem", "synchronize", "copyAppValue",
             "runAppleScript", "clearContents", "setString"});
        add("graphics", K::faultable, {"writePNG", "readPNG", "bitmapContext"});
        // The close effect's render device.
        add("graphics", K::faultable,
            {"device", "commandQueue", "pipeline", "texture", "buffers", "drawable", "firstFrame"});
        // This service has recorded-only calls alone, so isService accepts it while faultableCalls
        // gives an empty list.
        add("screens", K::recordedOnly,
            {"orderFront", "orderOut", "addStatusItem", "removeStatusItem", "chooseStatusMenuItem", "runModalAlert",
             "popUpMenu"});
        return out;
    }();
    return c;
}

} // namespace

namespace CallCatalogue {

QStringList services() { return catalogue().services; }

bool isService(const QString& service) { return catalogue().calls.contains(service); }

// A call name counts only within its service: "tapEnable" is recordedOnly under "events" but
// unknown under "screens".
Kind kind(const QString& service, const QString& call)
{
    const auto s = catalogue().calls.constFind(service);
    if (s == catalogue().calls.constEnd()) return Kind::unknown;
    return s->value(call, Kind::unknown);
}

// An empty list can mean an unknown service or one with no faultable calls; isService tells the
// two apart.
QStringList faultableCalls(const QString& service)
{
    QStringList out;
    const auto s = catalogue().calls.constFind(service);
    if (s == catalogue().calls.constEnd()) return out;
    for (auto it = s->constBegin(); it != s->constEnd(); ++it)
        if (it.value() == Kind::faultable) out << it.key();
    // Hash order can differ from run to run, so sorting is what keeps the resulting text the same.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace CallCatalogue

} // namespace velmor::sim
