// A key recorder driven as the hot-key record field drives it: `record start` switches its owner's
// recording flag on with the given settings, `record stop` switches it off, `record click-outside`
// clicks away from the record box. Results stream as {"kind":"record","event":…} lines: "recorded",
// "invalid", "conflict", and "ended" when the recorder stopped by itself and cleared the owner's flag.

#include "launcher/KeyRecorder.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"

#include <memory>

namespace velmor::scenario {

namespace {

using namespace events;

// The record field's state: the values the recorder is bound to.
struct RecordState {
    bool isRecording = false;
    KeyCode keyCode = 0;
    ModifierFlags modifiers = 0;
    QString keyDisplay;
    std::unique_ptr<KeyRecorder> recorder;
};

void writeKey(ScenarioContext& ctx, const QString& event, KeyCode keyCode, ModifierFlags modifiers, const QString& text)
{
    OutputLine out(QStringLiteral("record"));
    out.add(QStringLiteral("event"), event);
    out.add(QStringLiteral("keyCode"), int(keyCode));
    out.add(QStringLiteral("modifiers"), hexText(modifiers));
    out.add(QStringLiteral("keyDisplay"), text);
    ctx.write(out);
}

KeyRecorder& recorderOf(ScenarioContext& ctx)
{
    RecordState& s = ctx.state<RecordState>();
    if (s.recorder) return *s.recorder;
    s.recorder = std::make_unique<KeyRecorder>(
        KeyRecorder::Binding<bool>::to(s.isRecording), KeyRecorder::Binding<KeyCode>::to(s.keyCode),
        KeyRecorder::Binding<ModifierFlags>::to(s.modifiers), KeyRecorder::Binding<QString>::to(s.keyDisplay));
    KeyRecorder& r = *s.recorder;
    r.onRecorded = [&ctx, &s] { writeKey(ctx, QStringLiteral("recorded"), s.keyCode, s.modifiers, s.keyDisplay); };
    r.onConflict = [&ctx](KeyCode k, ModifierFlags m, const QString& text) {
        writeKey(ctx, QStringLiteral("conflict"), k, m, text);
    };
    r.onInvalidRecording = [&ctx](KeyRecorderInvalidReason reason) {
        OutputLine out(QStringLiteral("record"));
        out.add(QStringLiteral("event"), QStringLiteral("invalid"));
        out.add(QStringLiteral("reason"), caseName(reason));
        ctx.write(out);
    };
    r.onRecordingEnded = [&ctx] {
        OutputLine out(QStringLiteral("record"));
        out.add(QStringLiteral("event"), QStringLiteral("ended"));
        ctx.write(out);
    };
    return r;
}

const CommandRegistrar record("record", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("click-outside")});
    if (sub == QLatin1String("start")) {
        line.allowOnly({QStringLiteral("mode"), QStringLiteral("ignore-owner")},
                       {QStringLiteral("reserve-switcher-keys"), QStringLiteral("record-escape")}, 1);
        const QString mode = line.choice(QStringLiteral("mode"), {QStringLiteral("standard"), QStringLiteral("modifierOnly"),
                                                                  QStringLiteral("singleKey")});
        KeyRecorder& r = recorderOf(ctx);
        r.mode = mode == QLatin1String("standard")       ? KeyRecorderMode::standard
                 : mode == QLatin1String("modifierOnly") ? KeyRecorderMode::modifierOnly
                                                         : KeyRecorderMode::singleKey;
        r.ignoreOwner = line.value(QStringLiteral("ignore-owner"));
        r.reservesSwitcherKeys = line.hasWord(QStringLiteral("reserve-switcher-keys"));
        r.recordsEscape = line.hasWord(QStringLiteral("record-escape"));
        ctx.state<RecordState>().isRecording = true;
        r.update();
        return;
    }
    line.allowOnly({}, {}, 1);
    if (sub == QLatin1String("stop")) {
        KeyRecorder& r = recorderOf(ctx);
        ctx.state<RecordState>().isRecording = false;
        r.update();
        return;
    }
    // The record box has no window of its own here, so any click lands outside it; this one goes to
    // the top-left corner of the primary display.
    ctx.desktop().events().click({0, 0});
});

} // namespace

} // namespace velmor::scenario
