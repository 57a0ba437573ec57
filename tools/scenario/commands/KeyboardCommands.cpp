// Keyboard input through the platform's real path: the simulated keyboard holds what the script
// pressed (modifiers and keys stay held across lines until released) and sends each change as the
// events a real keyboard makes, to taps, hot keys, monitors and the front app in that order. Each
// line then runs the work its events made due now, as a person's keystroke lets the app react
// before the next one; `press` does so between its down and its up too.

#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/EventTypes.h"
#include "platform/events/KeyChord.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"


namespace velmor::scenario {

namespace {

events::KeyChord chordOf(const ScriptLine& line, int index)
{
    QString error;
    auto chord = events::parseKeyChord(line.word(index, QStringLiteral("key chord")), &error);
    if (!chord) throw ScriptError(QStringLiteral("%1: %2").arg(line.command, error));
    return *chord;
}

void down(ScenarioContext& ctx, const events::KeyChord& chord)
{
    sim::EventsBackend& input = ctx.desktop().events();
    if (chord.keyCode && input.isKeyHeld(*chord.keyCode)) {
        throw ScriptError(QStringLiteral("key down: %1 is held already").arg(events::formatKeyChord({chord.keyCode, 0})));
    }
    // Modifiers go down first, then the key, as fingers do.
    input.pressModifiers(chord.modifierFlags);
    if (chord.keyCode) input.keyDown(*chord.keyCode);
}

void up(ScenarioContext& ctx, const events::KeyChord& chord)
{
    sim::EventsBackend& input = ctx.desktop().events();
    if (chord.keyCode && !input.isKeyHeld(*chord.keyCode)) {
        throw ScriptError(QStringLiteral("key up: %1 is not held").arg(events::formatKeyChord({chord.keyCode, 0})));
    }
    const uint64_t held = input.currentModifierFlags();
    if ((held & chord.modifierFlags) != chord.modifierFlags) {
        throw ScriptError(QStringLiteral("key up: %1 is not held")
                              .arg(events::formatKeyChord({std::nullopt, chord.modifierFlags & ~held})));
    }
    // The key comes up first, then the modifiers.
    if (chord.keyCode) input.keyUp(*chord.keyCode);
    input.releaseModifiers(chord.modifierFlags);
}

const CommandRegistrar keyCommand("key", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({QStringLiteral("down"), QStringLiteral("up")});
    line.allowOnly({}, {}, 2);
    const events::KeyChord chord = chordOf(line, 1);
    if (sub == QLatin1String("down")) {
        down(ctx, chord);
    } else {
        up(ctx, chord);
    }
    ctx.settle();
});

const CommandRegistrar press("press", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({}, {}, 1);
    const events::KeyChord chord = chordOf(line, 0);
    if (!chord.keyCode) throw ScriptError(QStringLiteral("press: the chord needs a key (use flags for modifiers alone)"));
    if (ctx.desktop().events().isKeyHeld(*chord.keyCode)) {
        throw ScriptError(QStringLiteral("press: %1 is held already").arg(events::formatKeyChord({chord.keyCode, 0})));
    }
    // Modifiers held already stay held after the press; a handler of the key-down sees the
    // modifiers and the key still held.
    sim::EventsBackend& input = ctx.desktop().events();
    const uint64_t heldBefore = input.currentModifierFlags();
    down(ctx, chord);
    ctx.settle();
    input.keyUp(*chord.keyCode);
    input.releaseModifiers(chord.modifierFlags & ~heldBefore);
    ctx.settle();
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
    ctx.desktop().events().setModifiers(modifiers);
    ctx.settle();
});

// Down, auto-repeat at the system's rate for S seconds of virtual time, up; modifiers held before
// stay held.
const CommandRegistrar hold("hold", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({}, {}, 2);
    const events::KeyChord chord = chordOf(line, 0);
    const double seconds = ScriptLine::toNumber(line.word(1, QStringLiteral("seconds")), QStringLiteral("hold"));
    if (!chord.keyCode) throw ScriptError(QStringLiteral("hold: the chord needs a key"));
    if (seconds < 0) throw ScriptError(QStringLiteral("hold: seconds must not be negative"));
    sim::EventsBackend& input = ctx.desktop().events();
    if (input.isKeyHeld(*chord.keyCode)) {
        throw ScriptError(QStringLiteral("hold: %1 is held already").arg(events::formatKeyChord({chord.keyCode, 0})));
    }
    const uint64_t heldBefore = input.currentModifierFlags();
    down(ctx, chord);
    ctx.environment().fastForwardBy(seconds);
    input.keyUp(*chord.keyCode);
    input.releaseModifiers(chord.modifierFlags & ~heldBefore);
    ctx.settle();
});

// A media key pressed and released: two system-defined events with the key type in data1.
const CommandRegistrar media("media", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({}, {}, 1);
    static const std::map<QString, int> names{
        {QStringLiteral("brightness-up"), events::kMediaKeyBrightnessUp},
        {QStringLiteral("brightness-down"), events::kMediaKeyBrightnessDown},
        {QStringLiteral("illumination-up"), events::kMediaKeyIlluminationUp},
        {QStringLiteral("illumination-down"), events::kMediaKeyIlluminationDown},
        {QStringLiteral("play"), events::kMediaKeyPlay},
        {QStringLiteral("fast-forward"), events::kMediaKeyFastForward},
        {QStringLiteral("rewind"), events::kMediaKeyRewind},
    };
    const QString name = line.word(0, QStringLiteral("media key"));
    auto it = names.find(name);
    int keyType = 0;
    if (it != names.end()) {
        keyType = it->second;
    } else {
        keyType = static_cast<int>(ScriptLine::toInteger(name, QStringLiteral("media key")));
        if (keyType < 0 || keyType > 0xFFFF) throw ScriptError(QStringLiteral("media: key type out of range"));
    }
    ctx.desktop().events().mediaKey(keyType);
    ctx.settle();
});

} // namespace

} // namespace velmor::scenario
