#pragma once
// What happens in a session's life, as the switcher reports it to an observer (the scenario
// runner's session lines).

#include "platform/Value.h"

#include <QString>

#include <functional>

namespace velmor {

enum class SwitcherSessionEvent { opened, moved, released, confirmed, focused, cancelled, closed, refreshed };

inline QString rawValue(SwitcherSessionEvent event)
{
    switch (event) {
    case SwitcherSessionEvent::opened: return QStringLiteral("opened");
    case SwitcherSessionEvent::moved: return QStringLiteral("moved");
    case SwitcherSessionEvent::released: return QStringLiteral("released");
    case SwitcherSessionEvent::confirmed: return QStringLiteral("confirmed");
    case SwitcherSessionEvent::focused: return QStringLiteral("focused");
    case SwitcherSessionEvent::cancelled: return QStringLiteral("cancelled");
    case SwitcherSessionEvent::closed: return QStringLiteral("closed");
    case SwitcherSessionEvent::refreshed: return QStringLiteral("refreshed");
    }
    return {};
}

// Each session event as it happens, with its own fields; empty when no one listens.
using SwitcherSessionTrace = std::function<void(SwitcherSessionEvent event, const platform::ValueDict& fields)>;

} // namespace velmor
