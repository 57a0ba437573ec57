#pragma once
// How urgent a task is. Only the order of the raw values matters to callers (a higher value is served
// first); a task started without a priority takes the one of the task that starts it.

#include "platform/dispatch/Dispatch.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmor::dispatch {

enum class TaskPriority : uint8_t { background = 9, low = 17, medium = 21, high = 25 };

constexpr uint8_t rawValue(TaskPriority priority) { return static_cast<uint8_t>(priority); }

inline std::optional<TaskPriority> taskPriorityFromRaw(uint8_t raw)
{
    switch (raw) {
    case 9: return TaskPriority::background;
    case 17: return TaskPriority::low;
    case 21: return TaskPriority::medium;
    case 25: return TaskPriority::high;
    default: return std::nullopt;
    }
}

inline QString taskPriorityName(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::background: return QStringLiteral("background");
    case TaskPriority::low: return QStringLiteral("low");
    case TaskPriority::medium: return QStringLiteral("medium");
    case TaskPriority::high: return QStringLiteral("high");
    }
    return QStringLiteral("medium");
}

inline std::optional<TaskPriority> taskPriorityFromName(const QString& name)
{
    for (TaskPriority p : {TaskPriority::background, TaskPriority::low, TaskPriority::medium, TaskPriority::high}) {
        if (taskPriorityName(p) == name) return p;
    }
    return std::nullopt;
}

// The global queue a task of that priority runs its steps on.
constexpr QoS qosFor(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::high: return QoS::userInitiated;
    case TaskPriority::medium: return QoS::defaultQoS;
    case TaskPriority::low: return QoS::utility;
    case TaskPriority::background: return QoS::background;
    }
    return QoS::defaultQoS;
}

} // namespace velmor::dispatch
