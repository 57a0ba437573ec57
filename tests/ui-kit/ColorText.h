#pragma once
// Colours written as the tests read them: "#RRGGBB" or "#RRGGBBAA".

#include "ui-kit/Color.h"

#include <QString>

namespace velmor::test {

inline Color hex(const char* text) { return *Color::fromHex(QString::fromLatin1(text)); }
inline QString hexOf(const Color& c) { return c.hexString().value_or(QStringLiteral("none")); }

} // namespace velmor::test
