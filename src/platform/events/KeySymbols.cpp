/*
 * Translates between virtual key codes and X11 key symbols, and from a key to the character it
 * types on a US layout. One table serves both directions by linear search, so a code or symbol
 * that appeared twice would answer with its first entry. Characters are derived from the symbol,
 * with shift applied afterwards. Incoming symbols are first folded onto the variants the table
 * holds.
 */
#include "platform/events/KeySymbols.h"

#include <array>
#include <utility>

namespace velmor::events {

namespace {

// Each code once, with the symbol of its key on a US layout; letters and digits by their ASCII value.
constexpr std::array<std::pair<KeyCode, KeySymbol>, 80> kSymbolOfCode{{
    {key::kA, 'a'}, {key::kS, 's'}, {key::kD, 'd'}, {key::kF, 'f'}, {key::kH, 'h'}, {key::kG, 'g'}, {key::kZ, 'z'},
    {key::kX, 'x'}, {key::kC, 'c'}, {key::kV, 'v'}, {key::kB, 'b'}, {key::kQ, 'q'}, {key::kW, 'w'}, {key::kE, 'e'},
    {key::kR, 'r'}, {key::kY, 'y'}, {key::kT, 't'}, {key::kO, 'o'}, {key::kU, 'u'}, {key::kI, 'i'}, {key::kP, 'p'},
    {key::kL, 'l'}, {key::kJ, 'j'}, {key::kK, 'k'}, {key::kN, 'n'}, {key::kM, 'm'},
    {key::k1, '1'}, {key::k2, '2'}, {key::k3, '3'}, {key::k4, '4'}, {key::k5, '5'}, {key::k6, '6'}, {key::k7, '7'},
    {key::k8, '8'}, {key::k9, '9'}, {key::k0, '0'},
    {key::kEqual, '='}, {key::kMinus, '-'}, {key::kRightBracket, ']'}, {key::kLeftBracket, '['}, {key::kQuote, '\''},
    {key::kSemicolon, ';'}, {key::kBackslash, '\\'}, {key::kComma, ','}, {key::kSlash, '/'}, {key::kPeriod, '.'},
    {key::kGrave, '`'}, {key::kSpace, ' '},
    {key::kReturn, 0xff0d}, {key::kTab, 0xff09}, {key::kDelete, 0xff08}, {key::kEscape, 0xff1b},
    {key::kRightCommand, 0xffec}, {key::kCommand, 0xffeb}, {key::kShift, 0xffe1}, {key::kCapsLock, 0xffe5},
    {key::kOption, 0xffe9}, {key::kControl, 0xffe3}, {key::kRightShift, 0xffe2}, {key::kRightOption, 0xffea},
    {key::kRightControl, 0xffe4},
    {key::kHome, 0xff50}, {key::kEnd, 0xff57}, {key::kForwardDelete, 0xffff},
    {key::kLeftArrow, 0xff51}, {key::kUpArrow, 0xff52}, {key::kRightArrow, 0xff53}, {key::kDownArrow, 0xff54},
    {key::kF1, 0xffbe}, {key::kF2, 0xffbf}, {key::kF3, 0xffc0}, {key::kF4, 0xffc1}, {key::kF5, 0xffc2},
    {key::kF6, 0xffc3}, {key::kF7, 0xffc4}, {key::kF8, 0xffc5}, {key::kF9, 0xffc6}, {key::kF10, 0xffc7}, {key::kF11, 0xffc8},
    {key::kF12, 0xffc9},
}};

// Letters are missing because characterOfKey computes their capitals.
constexpr std::pair<char, char> kShiftedOnUSLayout[] = {
    {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'}, {'6', '^'}, {'7', '&'}, {'8', '*'}, {'9', '('},
    {'0', ')'}, {'-', '_'}, {'=', '+'}, {'[', '{'}, {']', '}'}, {'\\', '|'}, {';', ':'}, {'\'', '"'}, {',', '<'},
    {'.', '>'}, {'/', '?'}, {'`', '~'}};

} // namespace

std::optional<char32_t> characterOfKey(KeyCode code, bool shift)
{
    const std::optional<KeySymbol> symbol = keySymbolForKeyCode(code);
    // Only symbols from 0x20 to 0x7e equal their ASCII character. Return (0xff0d), arrows and
    // modifiers lie above that range and type nothing here, as does a code without an entry.
    if (!symbol || *symbol < 0x20 || *symbol >= 0x7f) return std::nullopt;
    const auto c = char32_t(*symbol);
    if (!shift) return c;
    // Capitals sit 32 below the small letters in ASCII: 'a' is 97 and gives 65, 'A'.
    if (c >= 'a' && c <= 'z') return c - ('a' - 'A');
    for (const auto& [plain, shifted] : kShiftedOnUSLayout)
        if (char32_t(plain) == c) return char32_t(shifted);
    return c; // the space bar
}

// Answers the unshifted symbol, as the table knows nothing of shift: kA gives 'a', and kFunction,
// which has no entry, gives none.
std::optional<KeySymbol> keySymbolForKeyCode(KeyCode code)
{
    for (const auto& [c, s] : kSymbolOfCode)
        if (c == code) return s;
    return std::nullopt;
}

std::optional<KeyCode> keyCodeForKeySymbol(KeySymbol symbol)
{
    // The table holds small letters only, so 'A' (0x41) becomes 'a' (0x61) before the search.
    // Shifted punctuation is not folded: '!' finds no key, although '1' does.
    if (symbol >= 'A' && symbol <= 'Z') symbol += 'a' - 'A';
    // These foldings work one way; asking for the symbol of kTab still gives 0xff09.
    if (symbol == 0xfe20) symbol = 0xff09; // ISO_Left_Tab: Shift+Tab
    if (symbol == 0xffe7) symbol = 0xffeb; // Meta_L sits where Super_L does on some layouts
    // The right-hand counterpart, which ends at kRightCommand.
    if (symbol == 0xffe8) symbol = 0xffec;
    // The array's stated size must match its entries. A size left too large would pad it with zero
    // pairs, and symbol 0 would then find code 0, the A key.
    for (const auto& [c, s] : kSymbolOfCode)
        if (s == symbol) return c;
    return std::nullopt;
}

// Left and right keys share one flag, so the side is lost: 55 and 54 both give kCommandFlag. The
// result 0 means no flag is known for the key, which includes kFunction, and can be combined into
// a mask without effect.
ModifierFlags modifierFlagOfKey(KeyCode code)
{
    switch (code) {
    case key::kCommand:
    case key::kRightCommand: return kCommandFlag;
    case key::kShift:
    case key::kRightShift: return kShiftFlag;
    case key::kOption:
    case key::kRightOption: return kOptionFlag;
    case key::kControl:
    case key::kRightControl: return kControlFlag;
    case key::kCapsLock: return kCapsLockFlag;
    default: return 0;
    }
}

} // namespace velmor::events
