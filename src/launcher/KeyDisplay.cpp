/*
 * Turns modifier flags and key codes into text in two forms. modifierSymbols, keyDisplayName and
 * hotkeyDisplayText give the same symbols and names on every platform, while the shown functions
 * ask the pcKeyNames capability on each call and may switch to translated words joined by "+".
 * Both forms walk kModifierNames, so the order of that table is the order of the modifiers in
 * every result. shownKeyText works the other way round: it finds symbols in finished text and puts
 * the names in their place.
 */
#include "launcher/KeyDisplay.h"

#include "platform/system/System.h"
#include "services/Localization.h"

#include <QHash>

namespace velmor {

namespace {

// The four modifiers in the order they are written, with the Mac's symbol and name and the PC's name.
struct ModifierNames {
    events::ModifierFlags flag;
    QChar symbol;
    const char* macName;
    const char* pcName; // looked up by L(): some languages name the key otherwise
};
constexpr ModifierNames kModifierNames[] = {
    {events::kControlFlag, QChar(0x2303), "control", "Ctrl"},
    {events::kOptionFlag, QChar(0x2325), "option", "Alt"},
    {events::kShiftFlag, QChar(0x21E7), "shift", "Shift"},
    {events::kCommandFlag, QChar(0x2318), "command", "Super"},
};

bool namesKeys() { return system::supports(system::Capability::pcKeyNames); }

QString pcName(const ModifierNames& m) { return L(QString::fromLatin1(m.pcName)); }

// Returns a pointer into the static table, so it stays valid; null tells shownKeyText that the
// character is ordinary text.
const ModifierNames* modifierOfSymbol(QChar c)
{
    for (const ModifierNames& m : kModifierNames)
        if (m.symbol == c) return &m;
    return nullptr;
}

} // namespace

QString modifierSymbols(events::ModifierFlags flags)
{
    QString s;
    for (const ModifierNames& m : kModifierNames)
        if (flags & m.flag) s += m.symbol;
    return s;
}

// Flags with no bit in the table give an empty string in both forms, and shownChord relies on that
// to tell a bare key.
QString shownModifiers(events::ModifierFlags flags)
{
    if (!namesKeys()) return modifierSymbols(flags);
    QStringList names;
    for (const ModifierNames& m : kModifierNames)
        if (flags & m.flag) names << pcName(m);
    return names.join(QLatin1Char('+'));
}

// Without modifiers the key comes back alone, with no leading "+" or space. `spaced` matters only
// for symbols; names are joined by "+" either way.
QString shownChord(events::ModifierFlags modifiers, const QString& key, bool spaced)
{
    const QString shown = shownModifiers(modifiers);
    if (shown.isEmpty()) return key;
    if (namesKeys()) return shown + QLatin1Char('+') + key;
    return spaced ? shown + QLatin1Char(' ') + key : shown + key;
}

QString shownHotkey(events::KeyCode keyCode, events::ModifierFlags modifiers)
{
    return shownChord(modifiers, keyDisplayName(keyCode));
}

// Alternates between collecting a run of modifier symbols and copying single characters. "⌃⌥1 on"
// collects Ctrl and Alt, writes "Ctrl+Alt", adds "+" because "1" follows directly, then copies the
// rest: "Ctrl+Alt+1 on".
QString shownKeyText(const QString& text)
{
    if (!namesKeys()) return text;
    QString out;
    // The loop header has no increment: each pass moves `i` itself, either past a run of symbols
    // or past the one character it copies. A new branch must advance `i` too, or the loop never
    // ends.
    for (qsizetype i = 0; i < text.size();) {
        QStringList run;
        for (; i < text.size(); ++i) {
            const ModifierNames* m = modifierOfSymbol(text[i]);
            if (!m) break;
            run << pcName(*m);
        }
        if (run.isEmpty()) {
            out += text[i++];
            continue;
        }
        out += run.join(QLatin1Char('+'));
        // A key written right after the symbols is pressed with them (every key's name is ASCII); a
        // sentence goes on after a gap, a closing parenthesis or a mark of its own script.
        const bool sentenceGoesOn = i < text.size() && (text[i].isSpace() || text[i] == u')' ||
                                                         (text[i].unicode() > 0x7F && text[i].isPunct()));
        // At the end of the text no "+" is added, so "⌃⌥" gives "Ctrl+Alt". An ASCII comma counts
        // as a key and gets the "+"; the full-width "，" lies above 0x7F and is punctuation, so it
        // does not.
        if (i < text.size() && !sentenceGoesOn) out += QLatin1Char('+');
    }
    return out;
}

// Meant for a single flag: with several set, the first in table order wins, so control with shift
// gives control. With no known flag both strings are empty.
ShownModifierKey shownModifierKey(events::ModifierFlags flag)
{
    for (const ModifierNames& m : kModifierNames) {
        if (!(flag & m.flag)) continue;
        if (namesKeys()) return {pcName(m), {}};
        return {QString(m.symbol), QString::fromLatin1(m.macName)};
    }
    return {};
}

QString keyDisplayName(events::KeyCode keyCode)
{
    // Built on the first call and only read afterwards; C++ makes the initialization of a local
    // static thread-safe, which lets any thread call this.
    static const QHash<events::KeyCode, QString> names = [] {
        QHash<events::KeyCode, QString> n;
        // Several codes share a name (18 and 83 are both "1", 51 and 117 both "Delete"), so a name
        // cannot be turned back into its code. Keep the names ASCII: shownKeyText depends on it
        // when it decides whether a key follows the symbols.
        const std::pair<int, const char*> table[] = {
            // Letters
            {0, "A"}, {1, "S"}, {2, "D"}, {3, "F"}, {4, "H"}, {5, "G"}, {6, "Z"}, {7, "X"}, {8, "C"}, {9, "V"},
            {11, "B"}, {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"}, {16, "Y"}, {17, "T"}, {31, "O"}, {32, "U"},
            {34, "I"}, {35, "P"}, {37, "L"}, {38, "J"}, {40, "K"}, {45, "N"}, {46, "M"},
            // Digits, main row and keypad
            {18, "1"}, {83, "1"}, {19, "2"}, {84, "2"}, {20, "3"}, {85, "3"}, {21, "4"}, {86, "4"}, {23, "5"},
            {87, "5"}, {22, "6"}, {88, "6"}, {26, "7"}, {89, "7"}, {28, "8"}, {91, "8"}, {25, "9"}, {92, "9"},
            {29, "0"}, {82, "0"},
            // Punctuation
            {24, "="}, {81, "="}, {27, "-"}, {78, "-"}, {30, "]"}, {33, "["}, {39, "'"}, {41, ";"}, {42, "\\"},
            {43, ","}, {44, "/"}, {75, "/"}, {47, "."}, {65, "."}, {50, "`"}, {67, "*"}, {69, "+"},
            // Named keys
            {36, "Return"}, {48, "Tab"}, {49, "Space"}, {51, "Delete"}, {117, "Delete"}, {53, "Escape"},
            {71, "Clear"}, {76, "Enter"}, {114, "Help"}, {115, "Home"}, {116, "PageUp"}, {119, "End"},
            {121, "PageDown"}, {123, "Left"}, {124, "Right"}, {125, "Down"}, {126, "Up"},
            // Function keys
            {122, "F1"}, {120, "F2"}, {99, "F3"}, {118, "F4"}, {96, "F5"}, {97, "F6"}, {98, "F7"}, {100, "F8"},
            {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"}, {105, "F13"}, {107, "F14"}, {113, "F15"},
            {106, "F16"},
        };
        for (const auto& [code, text] : table) n.insert(static_cast<events::KeyCode>(code), QString::fromUtf8(text));
        return n;
    }();
    // A code outside the table still gets a readable text: 10 has no entry and gives "Key 10".
    auto it = names.find(keyCode);
    return it != names.end() ? *it : QStringLiteral("Key %1").arg(keyCode);
}

// Keeps the symbols whatever the platform, unlike shownHotkey: command with code 48 is "⌘Tab" here
// even where the user reads "Super+Tab".
QString hotkeyDisplayText(events::KeyCode keyCode, events::ModifierFlags modifiers)
{
    return modifierSymbols(modifiers) + keyDisplayName(keyCode);
}

} // namespace velmor
