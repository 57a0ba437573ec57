// The launcher's hot keys from outside: other apps' hot keys (`foreign-hotkey`), the registry driven
// directly (`hotkeys suspend|resume`, `hotkey-event`), the system disabling our taps (`tap disable`),
// `dump hotkeys`, `dump taps`, and `trace keys on|off`, which streams where each key event ended.

#include "launcher/AllAppsCommandTabBlocker.h"
#include "launcher/GlobalHotkeyRegistry.h"
#include "launcher/KeyDisplay.h"
#include "platform/events/Events.h"
#include "platform/events/KeyChord.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"
#include "services/AppServices.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmor::scenario {

namespace {

using namespace events;

QString maskText(EventMask mask) { return hexText(mask); }

// Keeps the `trace keys` listener between commands and removes it on destruction. The listener
// holds a reference to the context, so it must not outlive it; the backend in turn must still
// exist when this is destroyed.
struct KeyTraceState {
    sim::EventsBackend* backend = nullptr;
    // 0 means that no listener is registered; both the destructor and the trace handler rely on
    // that.
    int token = 0;
    ~KeyTraceState()
    {
        if (backend && token) backend->removeFateListener(token);
    }
};

const CommandRegistrar foreignHotkey("foreign-hotkey", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({QStringLiteral("pid"), QStringLiteral("chord"), QStringLiteral("policy")});
    const auto pid = static_cast<int32_t>(line.integer(QStringLiteral("pid")));
    // Only a live app may own a foreign hot key, so the script must have started the pid
    // beforehand.
    if (!ctx.desktop().withWorld([&](const sim::World& w) { return w.liveApp(pid) != nullptr; }))
        throw ScriptError(QStringLiteral("foreign-hotkey: no running app pid=%1").arg(pid));
    QString error;
    const auto chord = parseKeyChord(line.required(QStringLiteral("chord")), &error);
    if (!chord) throw ScriptError(QStringLiteral("foreign-hotkey: %1").arg(error));
    // A chord can parse without a key, for instance as modifiers alone. A hot key needs one, and
    // keyCode is dereferenced below.
    if (!chord->keyCode) throw ScriptError(QStringLiteral("foreign-hotkey: the chord needs a key"));
    // Without policy= the foreign hot key is registered as refuse.
    const QString policy =
        line.optionalChoice(QStringLiteral("policy"), {QStringLiteral("refuse"), QStringLiteral("swallow")}).value_or(QStringLiteral("refuse"));
    ctx.desktop().events().addForeignHotKey(pid, *chord->keyCode, chord->modifierFlags,
                                            policy == QLatin1String("swallow") ? sim::EventsBackend::ForeignPolicy::swallow
                                                                               : sim::EventsBackend::ForeignPolicy::refuse);
});

const CommandRegistrar hotkeys("hotkeys", [](ScenarioContext&, const ScriptLine& line) {
    line.allowOnly({}, {}, 1);
    const QString sub = line.subcommand({QStringLiteral("suspend"), QStringLiteral("resume")});
    if (sub == QLatin1String("suspend")) GlobalHotkeyRegistry::shared().suspendAll();
    else GlobalHotkeyRegistry::shared().resumeAll();
});

// Hands an event straight to our hot-key handler, as the event manager would; its answer prints as
// a result line (0 handled, -9874 declined).
const CommandRegistrar hotkeyEvent("hotkey-event", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({QStringLiteral("signature"), QStringLiteral("id"), QStringLiteral("kind")});
    const QString signature = line.required(QStringLiteral("signature"));
    if (signature.size() != 4 || signature.toLatin1().size() != 4)
        throw ScriptError(QStringLiteral("hotkey-event: signature must be four characters"));
    const QByteArray s = signature.toLatin1();
    // Packs the characters with the first in the highest byte: "ABCD" gives 0x41424344. The
    // uint8_t casts matter where char is signed: a byte such as 0xE9 would otherwise widen to
    // 0xFFFFFFE9 and overwrite the other three positions.
    const uint32_t code = (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
                          (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
    const int64_t id = line.integer(QStringLiteral("id"));
    // The id is narrowed to 32 bits below. Without this check 4294967296 would wrap to 0 and
    // address a different hot key.
    if (id < 0 || id > 0xFFFFFFFFll) throw ScriptError(QStringLiteral("hotkey-event: id out of range"));
    const bool pressed = line.choice(QStringLiteral("kind"), {QStringLiteral("pressed"), QStringLiteral("released")}) ==
                         QLatin1String("pressed");
    // The handler's answer comes back as the return value, so the result line can be written at
    // once, with no settle in between.
    const OSStatus status = ctx.desktop().events().sendHotKeyEvent(
        HotKeyEvent(pressed ? kEventHotKeyPressed : kEventHotKeyReleased, {code, uint32_t(id)}));
    OutputLine out(QStringLiteral("result"));
    out.add(QStringLiteral("command"), QStringLiteral("hotkey-event"));
    out.add(QStringLiteral("status"), status);
    ctx.write(out);
});

const CommandRegistrar tapCommand("tap", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({QStringLiteral("reason")}, {}, 1);
    // The returned word is not needed: the call is here to insist on `disable`, the one subcommand
    // there is.
    line.subcommand({QStringLiteral("disable")});
    const QString reason = line.choice(QStringLiteral("reason"), {QStringLiteral("timeout"), QStringLiteral("user")});
    // The reason only selects which of the two disabled event types is passed on; the command
    // names no single tap.
    ctx.desktop().events().disableTaps(reason == QLatin1String("timeout") ? kEventTapDisabledByTimeout
                                                                          : kEventTapDisabledByUserInput);
});

const DumpRegistrar hotkeysDump("hotkeys", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    QJsonArray entries;
    // existing() can return null, and the dump then prints the values of an unused registry: no
    // entries, nextID 1 and suspendCount 0. Looking it up this way instead of through shared()
    // keeps the dump from depending on a registry being there.
    const GlobalHotkeyRegistry* registry = AppServices::current().existing<GlobalHotkeyRegistry>();
    if (registry) {
        for (const auto& [id, e] : registry->entries()) {
            // "key" is the readable form of the same keyCode and modifiers printed beside it.
            // hotKeyRef is reduced to whether the entry holds a reference at all, so an entry can
            // be listed with false.
            entries.append(QJsonObject{{QStringLiteral("id"), qint64(id)},
                                       {QStringLiteral("owner"), e.owner},
                                       {QStringLiteral("keyCode"), qint64(e.keyCode)},
                                       {QStringLiteral("modifiers"), qint64(e.modifiers)},
                                       {QStringLiteral("key"), hotkeyDisplayText(KeyCode(e.keyCode), modifierFlags(e.modifiers))},
                                       {QStringLiteral("hotKeyRef"), e.hotKeyRef.has_value()}});
        }
    }
    out.add(QStringLiteral("entries"), entries);
    out.add(QStringLiteral("nextID"), registry ? qint64(registry->nextID()) : 1);
    out.add(QStringLiteral("suspendCount"), registry ? registry->suspendCount() : 0);
    const AllAppsCommandTabBlocker* blocker = AppServices::current().existing<AllAppsCommandTabBlocker>();
    // The null test comes first, so a missing blocker prints false like one that is not installed.
    out.add(QStringLiteral("isInstalled"), blocker && blocker->isInstalled);
});

// Prints two separate lists, taps and monitors. Monitors have no options, enabled or run-loop
// fields, only an id, a mask and whether they are global.
const DumpRegistrar tapsDump("taps", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    QJsonArray taps;
    for (const auto& t : ctx.desktop().events().taps()) {
        // Anything other than listenOnly is printed as "default".
        taps.append(QJsonObject{{QStringLiteral("id"), qint64(t.id)},
                                {QStringLiteral("options"), t.options == TapOptions::listenOnly ? QStringLiteral("listenOnly")
                                                                                                 : QStringLiteral("default")},
                                {QStringLiteral("mask"), maskText(t.mask)},
                                {QStringLiteral("enabled"), t.enabled},
                                {QStringLiteral("inRunLoop"), t.inRunLoop}});
    }
    QJsonArray monitors;
    for (const auto& m : ctx.desktop().events().monitors()) {
        monitors.append(QJsonObject{{QStringLiteral("id"), qint64(m.id)},
                                    {QStringLiteral("global"), m.global},
                                    {QStringLiteral("mask"), maskText(m.mask)}});
    }
    out.add(QStringLiteral("taps"), taps);
    out.add(QStringLiteral("monitors"), monitors);
});

// The handler behind `trace keys on|off`. Its listener writes one line per key event when the
// backend reports where that event ended, so lines can appear during later commands.
const TraceRegistrar keys("keys", [](ScenarioContext& ctx, bool on) {
    auto& state = ctx.state<KeyTraceState>();
    sim::EventsBackend& backend = ctx.desktop().events();
    // Runs for on and off alike. A second `trace keys on` thus replaces the listener instead of
    // adding one, which would print each event twice; `off` without a listener does nothing.
    if (state.token) backend.removeFateListener(state.token);
    state.token = 0;
    if (!on) return;
    state.backend = &backend;
    // Captures the context by reference and stays registered after this handler returns, until its
    // token is removed here or by KeyTraceState's destructor.
    state.token = backend.addFateListener([&ctx](const sim::EventsBackend::Fate& fate) {
        const EventType type = fate.event.type;
        // The backend reports the fate of other event types too; just key down, key up and
        // modifier changes are printed.
        if (type != kEventKeyDown && type != kEventKeyUp && type != kEventFlagsChanged) return;
        OutputLine out(QStringLiteral("key"));
        out.add(QStringLiteral("event"), type == kEventKeyDown ? QStringLiteral("down")
                                         : type == kEventKeyUp ? QStringLiteral("up")
                                                               : QStringLiteral("flags"));
        out.add(QStringLiteral("code"), int(fate.event.keyCode));
        out.add(QStringLiteral("flags"), hexText(fate.event.flags));
        // Optional fields are left out rather than printed as false or null: repeat appears only
        // on auto-repeats, pid and window only when the fate carries them.
        if (fate.event.autorepeat) out.add(QStringLiteral("repeat"), true);
        out.add(QStringLiteral("to"), sim::EventsBackend::Fate::name(fate.to));
        if (fate.pid) out.add(QStringLiteral("pid"), *fate.pid);
        if (fate.window) out.add(QStringLiteral("window"), fate.windowRole);
        ctx.write(out);
    });
});

} // namespace

} // namespace velmor::scenario
