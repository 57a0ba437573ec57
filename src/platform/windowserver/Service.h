#pragma once
#include "platform/Value.h"
#include "platform/windowserver/Constants.h"
#include "platform/windowserver/ProcessSerialNumber.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace velmor::windowserver {

// One reported window of a window query: its number and 64-bit tag word.
struct WindowTags {
    WindowID wid = 0;
    uint64_t tags = 0;
    bool operator==(const WindowTags&) const = default;
};

struct ProcessResult {
    Status status = -1;
    ProcessSerialNumber psn;
};

// The window server: the public window list and the private calls about Spaces, tags, the front
// process and captures. The private calls (everything but the window list, the connection and the
// process lookup) are made on the caller's window-server serial queue; the backend does not
// enforce it, the simulation records the calling queue so tests can.
class Service {
public:
    virtual ~Service() = default;

    virtual ConnectionID mainConnectionID() = 0;

    // Display dictionaries in display order: "Display Identifier", "Current Space" {"id64"},
    // "Spaces" [{"id64", "type"}]. Anything that is not an array means no displays.
    virtual platform::Value copyManagedDisplaySpaces(ConnectionID cid) = 0;
    // The UUID string of a display id, or none.
    virtual std::optional<QString> displayUUID(uint32_t displayID) = 0;
    // That display's current Space, 0 when unknown.
    virtual SpaceID managedDisplayGetCurrentSpace(ConnectionID cid, const QString& displayUUID) = 0;
    // One window: a flat array of its Space ids. Several: an array per window, in order. None when
    // absent; an empty array means unknown.
    virtual platform::Value copySpacesForWindows(ConnectionID cid, int32_t mask, const std::vector<WindowID>& wids) = 0;
    // The windows a query reports, with their tag words; windows it does not report are absent.
    virtual std::vector<WindowTags> queryWindows(ConnectionID cid, const std::vector<WindowID>& wids,
                                                 uint32_t options) = 0;

    virtual Status spaceSetFrontPSN(ConnectionID cid, SpaceID space, ProcessSerialNumber psn) = 0;
    virtual Status setFrontProcessWithOptions(ProcessSerialNumber psn, WindowID wid, uint32_t options) = 0;
    virtual Status postEventRecordTo(ProcessSerialNumber psn, const QByteArray& record) = 0;
    // Pictures of the windows, the first is the first window's; none when absent or empty.
    virtual std::optional<std::vector<QImage>> hwCaptureWindowList(ConnectionID cid, const std::vector<WindowID>& wids,
                                                                   uint32_t options) = 0;
    // Each window's own picture, in order; none where it has none. A server that can have several
    // windows' reads under way at once answers them together; this one reads one after the other.
    virtual std::vector<std::optional<QImage>> hwCaptureWindows(ConnectionID cid, const std::vector<WindowID>& wids,
                                                                uint32_t options)
    {
        std::vector<std::optional<QImage>> out;
        out.reserve(wids.size());
        for (WindowID wid : wids) {
            std::optional<std::vector<QImage>> images = hwCaptureWindowList(cid, {wid}, options);
            if (images && !images->empty() && !images->front().isNull()) out.push_back(std::move(images->front()));
            else out.push_back(std::nullopt);
        }
        return out;
    }
    virtual ProcessResult getProcessForPID(int32_t pid) = 0;

    // The public window list: front to back. None = the call failed (distinct from an empty list).
    virtual std::optional<platform::ValueArray> copyWindowInfo(uint32_t option, WindowID relativeTo) = 0;
    // Descriptions of the given windows; a window that does not exist is left out.
    virtual std::optional<platform::ValueArray> createDescriptionFromArray(const std::vector<WindowID>& wids) = 0;
};

} // namespace velmor::windowserver
