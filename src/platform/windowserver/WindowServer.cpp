#include "platform/windowserver/WindowServer.h"

#include "platform/ServiceSlot.h"

namespace velmor::windowserver {

namespace {

// Answers as a system without a window server would: no displays, failed lists, refused setters.
class Unavailable final : public Service {
public:
    ConnectionID mainConnectionID() override { return 0; }
    // An empty value is not an array, which callers read as no displays.
    platform::Value copyManagedDisplaySpaces(ConnectionID) override { return {}; }
    std::optional<QString> displayUUID(uint32_t) override { return std::nullopt; }
    SpaceID managedDisplayGetCurrentSpace(ConnectionID, const QString&) override { return 0; }
    platform::Value copySpacesForWindows(ConnectionID, int32_t, const std::vector<WindowID>&) override { return {}; }
    std::vector<WindowTags> queryWindows(ConnectionID, const std::vector<WindowID>&, uint32_t) override { return {}; }
    Status spaceSetFrontPSN(ConnectionID, SpaceID, ProcessSerialNumber) override { return -1; }
    Status setFrontProcessWithOptions(ProcessSerialNumber, WindowID, uint32_t) override { return -1; }
    Status postEventRecordTo(ProcessSerialNumber, const QByteArray&) override { return -1; }
    // The inherited hwCaptureWindows() calls this once per window, so three ids yield three absent
    // pictures, not an empty list.
    std::optional<std::vector<QImage>> hwCaptureWindowList(ConnectionID, const std::vector<WindowID>&, uint32_t) override
    {
        return std::nullopt;
    }
    // The nonzero status marks the failure; the zeroed serial number beside it names no process.
    ProcessResult getProcessForPID(int32_t) override { return {-600, {}}; } // procNotFound
    std::optional<platform::ValueArray> copyWindowInfo(uint32_t, WindowID) override { return std::nullopt; }
    std::optional<platform::ValueArray> createDescriptionFromArray(const std::vector<WindowID>&) override
    {
        return std::nullopt;
    }
};

using Slot = platform::ServiceSlot<Service, Unavailable>;

} // namespace

Service* install(Service* backend) { return Slot::install(backend); }

Service& service() { return Slot::get("window-server"); }

} // namespace velmor::windowserver
