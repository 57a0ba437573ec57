#pragma once
// Virtual key codes. They are stored in the user defaults and compared, so every input path (the
// simulated keyboard, a real keyboard adapter) produces these values.

#include <QString>

#include <cstdint>
#include <optional>

namespace velmor::events {

using KeyCode = uint16_t;

namespace key {
inline constexpr KeyCode kA = 0, kS = 1, kD = 2, kF = 3, kH = 4, kG = 5, kZ = 6, kX = 7, kC = 8, kV = 9, kB = 11,
                         kQ = 12, kW = 13, kE = 14, kR = 15, kY = 16, kT = 17, kO = 31, kU = 32, kI = 34, kP = 35,
                         kL = 37, kJ = 38, kK = 40, kN = 45, kM = 46;
inline constexpr KeyCode k1 = 18, k2 = 19, k3 = 20, k4 = 21, k5 = 23, k6 = 22, k7 = 26, k8 = 28, k9 = 25, k0 = 29;
inline constexpr KeyCode kEqual = 24, kMinus = 27, kRightBracket = 30, kLeftBracket = 33, kQuote = 39,
                         kSemicolon = 41, kBackslash = 42, kComma = 43, kSlash = 44, kPeriod = 47;
inline constexpr KeyCode kReturn = 36, kTab = 48, kSpace = 49, kGrave = 50, kDelete = 51, kEscape = 53;
inline constexpr KeyCode kRightCommand = 54, kCommand = 55, kShift = 56, kCapsLock = 57, kOption = 58,
                         kControl = 59, kRightShift = 60, kRightOption = 61, kRightControl = 62, kFunction = 63;
inline constexpr KeyCode kF1 = 122, kF2 = 120, kF3 = 99, kF4 = 118, kF5 = 96, kF6 = 97, kF7 = 98, kF8 = 100,
                         kF9 = 101, kF10 = 109, kF11 = 103, kF12 = 111;
inline constexpr KeyCode kLeftArrow = 123, kRightArrow = 124, kDownArrow = 125, kUpArrow = 126;
inline constexpr KeyCode kHome = 115, kEnd = 119, kForwardDelete = 117;
// Top-row specials that arrive as plain key-downs.
inline constexpr KeyCode kMissionControl = 160, kSpotlight = 177, kDictation = 176, kDoNotDisturb = 178;
} // namespace key

// The code of a key name as scripts write it ("a"…"z", "0"…"9", "tab", "space", "esc", "grave",
// "return", "delete", "forwarddelete", "home", "end", "f1"…"f12", "left", "right", "up", "down",
// modifier key names), or none.
std::optional<KeyCode> keyCodeNamed(const QString& name);
// The inverse, for dumps; none for a code without a name.
std::optional<QString> keyName(KeyCode code);

} // namespace velmor::events
