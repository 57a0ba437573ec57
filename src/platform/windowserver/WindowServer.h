/*
 * Lets callers use plain functions instead of holding a backend: each call asks service() anew, so
 * none keeps a pointer to a backend that was replaced. Results feed later calls:
 * mainConnectionID() gives the cid that the Space, tag and capture calls take, and
 * getProcessForPID() gives the psn for the front-process and event calls. Failures pass through
 * unchanged as a Status, an empty optional or an empty container. No function here switches
 * queues, so the caller must already be on the right one.
 */
#pragma once
// The window-server calls as the system makes them: windowserver::copyWindowInfo(...),
// windowserver::copySpacesForWindows(...). Each forwards to the installed backend.

#include "platform/windowserver/Service.h"
#include "platform/windowserver/WindowQuery.h"

namespace velmor::windowserver {

// Installs the backend the calls below reach; returns the one installed before. nullptr uninstalls.
Service* install(Service* backend);
Service& service();

inline ConnectionID mainConnectionID() { return service().mainConnectionID(); }
inline platform::Value copyManagedDisplaySpaces(ConnectionID cid) { return service().copyManagedDisplaySpaces(cid); }
inline std::optional<QString> displayUUID(uint32_t displayID) { return service().displayUUID(displayID); }
inline SpaceID managedDisplayGetCurrentSpace(ConnectionID cid, const QString& uuid)
{
    return service().managedDisplayGetCurrentSpace(cid, uuid);
}
inline platform::Value copySpacesForWindows(ConnectionID cid, int32_t mask, const std::vector<WindowID>& wids)
{
    return service().copySpacesForWindows(cid, mask, wids);
}
// Match results by windowID(), not by position in `wids`: asking for 5, 6 and 7 when 6 is not
// reported gives two entries, 5 and 7. The query owns its entries, so later changes on the server
// do not show in it.
inline WindowQuery windowQuery(ConnectionID cid, const std::vector<WindowID>& wids, uint32_t options = 0)
{
    return WindowQuery(service().queryWindows(cid, wids, options));
}
inline Status spaceSetFrontPSN(ConnectionID cid, SpaceID space, ProcessSerialNumber psn)
{
    return service().spaceSetFrontPSN(cid, space, psn);
}
inline Status setFrontProcessWithOptions(ProcessSerialNumber psn, WindowID wid, uint32_t options)
{
    return service().setFrontProcessWithOptions(psn, wid, options);
}
inline Status postEventRecordTo(ProcessSerialNumber psn, const QByteArray& record)
{
    return service().postEventRecordTo(psn, record);
}
// Takes one window, yet keeps the backend's list form; the picture, if there is one, is the first
// element.
inline std::optional<std::vector<QImage>> hwCaptureWindowList(ConnectionID cid, WindowID wid, uint32_t options)
{
    return service().hwCaptureWindowList(cid, {wid}, options);
}
inline std::vector<std::optional<QImage>> hwCaptureWindows(ConnectionID cid, const std::vector<WindowID>& wids,
                                                          uint32_t options)
{
    return service().hwCaptureWindows(cid, wids, options);
}
// Check the status before using psn, which is filled with zeros by default.
inline ProcessResult getProcessForPID(int32_t pid) { return service().getProcessForPID(pid); }
inline std::optional<platform::ValueArray> copyWindowInfo(uint32_t option, WindowID relativeTo = kCGNullWindowID)
{
    return service().copyWindowInfo(option, relativeTo);
}
// The list can be shorter than `wids`, so read each window's number from its dictionary.
inline std::optional<platform::ValueArray> createDescriptionFromArray(const std::vector<WindowID>& wids)
{
    return service().createDescriptionFromArray(wids);
}

} // namespace velmor::windowserver
