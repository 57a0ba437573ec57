#pragma once
#include "platform/Value.h"
#include "platform/dispatch/Dispatch.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace velmor::sim {

class World;

// An accessibility notification the world raised: registered on `target`, about `subject`.
struct AxEvent {
    int32_t pid = 0;
    uint64_t targetElementId = 0;
    QString name;
    uint64_t subjectElementId = 0;
};

// A notification for one of the in-process centres.
struct PostedNotification {
    bool workspace = true; // else the default centre
    QString name;
    std::optional<int32_t> pid; // the NSWorkspaceApplicationKey payload
};

// What a change of the world sets off, collected under the world's lock and delivered after it is
// released: notifications go to main on a later turn, never inside the call that changed the world.
struct Effects {
    std::vector<AxEvent> axEvents;
    std::vector<PostedNotification> notifications;
    // Changes that land later (a Space switch after its animation, a late minimize).
    struct Later {
        dispatch::Seconds delay = 0;
        std::function<void(World&, Effects&)> change;
    };
    std::vector<Later> later;

    void ax(int32_t pid, uint64_t target, const QString& name, uint64_t subject)
    {
        axEvents.push_back({pid, target, name, subject});
    }
    void workspaceNote(const QString& name, std::optional<int32_t> pid = std::nullopt)
    {
        notifications.push_back({true, name, pid});
    }
    void defaultNote(const QString& name) { notifications.push_back({false, name, std::nullopt}); }
    void after(dispatch::Seconds delay, std::function<void(World&, Effects&)> change)
    {
        later.push_back({delay, std::move(change)});
    }
};

} // namespace velmor::sim
