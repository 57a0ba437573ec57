#pragma once
#include <QString>

#include <cstdint>

namespace velmor::system {

// A four-character code ('aevt', 'oapp', 'prdt', 'lgit'), big-endian packed as the system does.
using FourCharCode = uint32_t;

constexpr FourCharCode fourCharCode(const char (&s)[5])
{
    return (FourCharCode(uint8_t(s[0])) << 24) | (FourCharCode(uint8_t(s[1])) << 16) |
           (FourCharCode(uint8_t(s[2])) << 8) | FourCharCode(uint8_t(s[3]));
}

inline QString fourCharCodeString(FourCharCode c)
{
    const char s[4] = {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
    return QString::fromLatin1(s, 4);
}

} // namespace velmor::system
