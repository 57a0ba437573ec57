#pragma once
// Why a key recorder refused a press: a standard-mode press without control, option, shift or
// command (missingModifier), or of a key a switcher action uses (reservedKey).

#include <QString>

namespace velmor {

enum class KeyRecorderInvalidReason { missingModifier, reservedKey };

inline QString caseName(KeyRecorderInvalidReason reason)
{
    return reason == KeyRecorderInvalidReason::missingModifier ? QStringLiteral("missingModifier")
                                                               : QStringLiteral("reservedKey");
}

} // namespace velmor
