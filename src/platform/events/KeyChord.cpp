/*
 * Turns the text of a key chord into a key code with modifier flags, and back again. Both
 * directions rest on one modifier table: the parser looks each part up there before it tries key
 * names or raw codes, and the writer walks the table in order. Parse failures leave through one
 * helper that fills the optional message.
 */
#include "platform/events/KeyChord.h"

#include <QStringList>

#include <array>

namespace velmor::events {

namespace {

struct NamedModifier {
    const char* name;
    ModifierFlags flag;
    std::optional<KeyCode> keyCode;
};

// In the order a chord is written back.
const std::array kModifiers = {
    NamedModifier{"ctrl", kControlFlag, key::kControl},  NamedModifier{"opt", kOptionFlag, key::kOption},
    NamedModifier{"shift", kShiftFlag, key::kShift},     NamedModifier{"cmd", kCommandFlag, key::kCommand},
    NamedModifier{"fn", kFunctionFlag, key::kFunction},  NamedModifier{"caps", kCapsLockFlag, key::kCapsLock},
    NamedModifier{"numpad", kNumericPadFlag, std::nullopt},
};

// Returns none so that a failing check can report and leave in one statement. The caller's string
// is written only on failure and keeps its old content after a success.
std::optional<KeyChord> fail(QString* error, const QString& message)
{
    if (error) *error = message;
    return std::nullopt;
}

} // namespace

std::optional<ModifierFlags> modifierFlagNamed(const QString& name)
{
    const QString lower = name.toLower();
    for (const auto& m : kModifiers) {
        if (lower == QLatin1String(m.name)) return m.flag;
    }
    return std::nullopt;
}

// Matches one exact flag; a combination of flags equals no entry and answers none.
std::optional<KeyCode> modifierKeyCode(ModifierFlags flag)
{
    for (const auto& m : kModifiers) {
        if (m.flag == flag) return m.keyCode;
    }
    return std::nullopt;
}

std::optional<KeyChord> parseKeyChord(const QString& text, QString* error)
{
    if (text.isEmpty()) return fail(error, QStringLiteral("empty key chord"));
    KeyChord chord;
    for (const QString& part : text.split(QLatin1Char('+'))) {
        // The split keeps empty parts, so "cmd++a" and a trailing "cmd+" end here.
        if (part.isEmpty()) return fail(error, QStringLiteral("empty part in key chord \"%1\"").arg(text));
        // Modifiers win over keys of the same name: "cmd" sets the flag, while "#55" names the
        // physical key. "rcmd" is no modifier name, so it becomes key 54 without a flag.
        if (auto flag = modifierFlagNamed(part)) {
            if (chord.modifierFlags & *flag) {
                return fail(error, QStringLiteral("modifier \"%1\" given twice in \"%2\"").arg(part, text));
            }
            chord.modifierFlags |= *flag;
            continue;
        }
        std::optional<KeyCode> code;
        if (part.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint value = part.mid(1).toUInt(&ok, 0);
            // The range test must precede the cast to 16 bits, or 65536 would wrap to 0, the code
            // of A.
            if (!ok || value > 0xFFFF) return fail(error, QStringLiteral("bad raw key code \"%1\" (0…65535)").arg(part));
            code = static_cast<KeyCode>(value);
        } else {
            code = keyCodeNamed(part);
        }
        if (!code) return fail(error, QStringLiteral("unknown key \"%1\" in \"%2\"").arg(part, text));
        if (chord.keyCode) return fail(error, QStringLiteral("more than one key in \"%1\"").arg(text));
        chord.keyCode = code;
    }
    return chord;
}

QString formatKeyChord(const KeyChord& chord)
{
    QStringList parts;
    for (const auto& m : kModifiers) {
        if (chord.modifierFlags & m.flag) parts << QLatin1String(m.name);
    }
    // A name is preferred to the number, so "CMD+ctrl+#53" comes back as "ctrl+cmd+esc".
    if (chord.keyCode) parts << keyName(*chord.keyCode).value_or(QStringLiteral("#%1").arg(*chord.keyCode));
    return parts.join(QLatin1Char('+'));
}

} // namespace velmor::events
