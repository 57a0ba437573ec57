#pragma once
#include "platform/windowserver/Service.h"

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace velmor::sim {

class Desktop;
class World;
struct Window;

// The simulated window server: the window list with typed info values, Spaces per display, tag
// words, the front-process and event-record calls, and captures from the window renderer.
class WindowServerBackend final : public windowserver::Service {
public:
    explicit WindowServerBackend(Desktop& desktop);

    windowserver::ConnectionID mainConnectionID() override;
    platform::Value copyManagedDisplaySpaces(windowserver::ConnectionID cid) override;
    std::optional<QString> displayUUID(uint32_t displayID) override;
    windowserver::SpaceID managedDisplayGetCurrentSpace(windowserver::ConnectionID cid, const QString& uuid) override;
    platform::Value copySpacesForWindows(windowserver::ConnectionID cid, int32_t mask,
                                         const std::vector<windowserver::WindowID>& wids) override;
    std::vector<windowserver::WindowTags> queryWindows(windowserver::ConnectionID cid,
                                                       const std::vector<windowserver::WindowID>& wids,
                                                       uint32_t options) override;
    windowserver::Status spaceSetFrontPSN(windowserver::ConnectionID cid, windowserver::SpaceID space,
                                          windowserver::ProcessSerialNumber psn) override;
    windowserver::Status setFrontProcessWithOptions(windowserver::ProcessSerialNumber psn, windowserver::WindowID wid,
                                                    uint32_t options) override;
    windowserver::Status postEventRecordTo(windowserver::ProcessSerialNumber psn, const QByteArray& record) override;
    std::optional<std::vector<QImage>> hwCaptureWindowList(windowserver::ConnectionID cid,
                                                           const std::vector<windowserver::WindowID>& wids,
                                                           uint32_t options) override;
    windowserver::ProcessResult getProcessForPID(int32_t pid) override;
    std::optional<platform::ValueArray> copyWindowInfo(uint32_t option, windowserver::WindowID relativeTo) override;
    std::optional<platform::ValueArray> createDescriptionFromArray(const std::vector<windowserver::WindowID>& wids) override;

    // The window-list entry of one window, as every list call builds it.
    static platform::Value windowInfo(const World& world, const Window& w);
    static windowserver::ProcessSerialNumber psnOf(int32_t pid) { return {0, static_cast<uint32_t>(pid)}; }

private:
    // A window-list answer kept while the world's revision holds: the list calls would otherwise
    // build every entry again on each call. Read and filled only under the world's lock.
    // The Space and tag answers about many windows at once are kept the same way.
    struct ListedWindow {
        platform::Value spaces; // the Space list as copySpacesForWindows answers it
        uint64_t tags = 0;
    };
    struct ListCache {
        uint64_t revision = ~uint64_t(0);
        std::map<std::pair<uint32_t, windowserver::WindowID>, platform::ValueArray> lists; // (option, relativeTo)
        std::optional<std::unordered_map<windowserver::WindowID, ListedWindow>> listed;
    };
    void validateCache(const World& world) const;
    const platform::ValueArray& cachedList(const World& world, uint32_t option, windowserver::WindowID relativeTo) const;
    const std::unordered_map<windowserver::WindowID, ListedWindow>& listedWindows(const World& world) const;

    Desktop& desktop;
    mutable ListCache listCache;
};

} // namespace velmor::sim
