/*
 * Gives each login item status its enumerator's spelling as text.
 */
#pragma once
#include "platform/system/LoginItem.h"

namespace velmor::system {

// "notRegistered", "enabled", "requiresApproval", "notFound".
inline QString rawValue(LoginItemStatus status)
{
    switch (status) {
    case LoginItemStatus::notRegistered: return QStringLiteral("notRegistered");
    case LoginItemStatus::enabled: return QStringLiteral("enabled");
    case LoginItemStatus::requiresApproval: return QStringLiteral("requiresApproval");
    case LoginItemStatus::notFound: return QStringLiteral("notFound");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the result is then
    // a null string.
    return {};
}

} // namespace velmor::system
