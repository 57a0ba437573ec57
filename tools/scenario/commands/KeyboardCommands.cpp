// Keyboard input. The runner keeps what the script holds down (modifiers and keys stay held across
// lines until released) and hands the simulated keyboard every change. Today the simulated keyboard
// models the modifier state only; key events will travel through taps, hot keys and monitors once
// those exist.

#include "platform/events/KeyChord.h"
#include "platform/sim/Desktop.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"

#include <set>

namespace velmor::scenario {

namespace {

struct HeldKeys {
    uint64_t modifiers = 0;
    std::set<uint16_t> keys;
};

events::KeyChord chordOf(const ScriptLine& line, int index)
{
    QString error;
    auto chord = events::parseKeyChord(line.word(index, QStringLiteral("key chord")), &error);
    if (!chord) throw ScriptError(QStringLiteral("%1: %2").arg(line.command, error));
    return *chord;
}

void down(ScenarioContext& ctx, const events::KeyChord& chord)
{
    auto& held = ctx.state<HeldKeys>();
    if (chord.keyCode && held.keys.count(*chord.keyCode)) {
        throw ScriptError(QStringLiteral("key down: %1 is held already").arg(events::formatKeyChord({chord.keyCode, 0})));
    }
    // Modifiers go down first, then the key, as fingers do.
    held.modifiers |= chord.modifierFlags;
    ctx.desktop().setModifierFlags(held.modifiers);
    if (chord.keyCode) held.keys.insert(*chord.keyCode);
}

void up(ScenarioContext& ctx, const events::KeyChord& chord)
{
    auto& held = ctx.state<HeldKeys>();
    if (chord.keyCode && !held.keys.count(*chord.keyCode)) {
        throw ScriptError(QStringLiteral("key up: %1 is not held").arg(events::formatKeyChord({chord.keyCode, 0})));
    }
    if ((held.modifiers & chord.modifierFlags) != chord.modifierFlags) {
        throw ScriptError(QStringLiteral("key up: %1 is not held")
                              .arg(events::formatKeyChord({std::nullopt, chord.modifierFlags & ~held.modifiers})));
    }
    // The key comes up first, then the modifiers.
    if (chord.keyCode) held.keys.erase(*chord.keyCode);
    held.modifiers &= ~chord.modifierFlags;
    ctx.desktop().setModifierFlags(held.modifiers);
}

const CommandRegistrar key("key", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({QStringLiteral("down"), QStringLiteral("up")});
    line.allowOnly({}, {}, 2);
    const events::KeyChord chord = chordOf(line, 1);
    if (sub == QLatin1String("down")) {
        down(ctx, chord);
    } else {
        up(ctx, chord);
    }
});

const CommandRegistrar press("press", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({}, {}, 1);
    const events::KeyChord chord = chordOf(line, 0);
    if (!chord.keyCode) throw ScriptError(QStringLiteral("press: the chord needs a key (use flags for modifiers alone)"));
    // Modifiers held already stay held after the press.
    const uint64_t alreadyHeld = ctx.state<HeldKeys>().modifiers & chord.modifierFlags;
    down(ctx, chord);
    up(ctx, {chord.keyCode, chord.modifierFlags & ~alreadyHeld});
});

// The modifier state becomes exactly the chord's modifiers (a flags-changed event).
const CommandRegistrar flags("flags", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({}, {}, 1);
    if (line.words.size() != 1) throw ScriptError(QStringLiteral("flags: expected one chord of modifiers (or none)"));
    uint64_t modifiers = 0;
    if (line.words[0] != QLatin1String("none")) {
        const events::KeyChord chord = chordOf(line, 0);
        if (chord.keyCode) throw ScriptError(QStringLiteral("flags: modifiers only (use key down for a key)"));
        modifiers = chord.modifierFlags;
    }
    ctx.state<HeldKeys>().modifiers = modifiers;
    ctx.desktop().setModifierFlags(modifiers);
});

} // namespace

} // namespace velmor::scenario
