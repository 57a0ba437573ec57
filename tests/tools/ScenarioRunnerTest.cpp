/*
 * Runs whole scripts through the scenario runner and checks what a user of the tool would see: the
 * exit status and the output lines. Status 0 means the script ran to its end, 1 that the system
 * under test failed, 2 that the script itself was wrong. The registrars at the top are
 * namespace-scope objects whose constructors add test commands, so the scripts below can call them
 * by name like any other command. The tests then cover stopping at an error, recording of defaults
 * calls, the bare world, the turn order of input lines and the checking of faults.
 */
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/Events.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "support/SimEnvironment.h"
#include "tools/ScriptRun.h"

#include <QJsonArray>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace velmor::scenario {
namespace {

// Commands that make the system fail the two ways the runner must tell from a script error.
const CommandRegistrar deadlock("test-deadlock", [](ScenarioContext&, const ScriptLine&) {
    // Main waits for a queue whose job waits for a signal nobody will send.
    dispatch::queue(QStringLiteral("com.velmor.test.stuck")).sync([] { dispatch::Semaphore(0).wait(); });
});
// This is a plain std::runtime_error and not a ScriptError, so the runner reports "system failure:
// boom" with status 1 instead of blaming the script with status 2.
const CommandRegistrar exception("test-throw", [](ScenarioContext&, const ScriptLine&) {
    throw std::runtime_error("boom");
});
// A write as the system makes it: two keys, the second removed again.
const CommandRegistrar systemWrite("test-system-write", [](ScenarioContext&, const ScriptLine&) {
    // Two different keys let the test tell the recorded set from the recorded remove. Its script
    // never sets switcher.x, so the remove must be recorded even with nothing stored.
    defaults::set(QStringLiteral("app.logEnabled"), true);
    defaults::remove(QStringLiteral("switcher.x"));
});
// A handler that reacts to key-downs and clicks on a later main-queue turn, as most of the system
// does, and reports the modifiers and the pointer it finds then.
const CommandRegistrar watchInput("test-watch-input", [](ScenarioContext& ctx, const ScriptLine&) {
    auto report = [&ctx](const events::AppEvent& event) {
        // The event is a reference that may be gone when the job runs, so its type is copied into
        // the capture. The context is captured by reference and must outlive the queued job.
        dispatch::main().async([&ctx, type = event.type] {
            const platform::ScreenPoint pointer = events::mouseLocation();
            OutputLine out(QStringLiteral("watched"));
            out.add(QStringLiteral("type"), static_cast<int>(type))
                .add(QStringLiteral("flags"), static_cast<qint64>(events::currentModifierFlags()))
                .add(QStringLiteral("pointer"), QJsonArray{pointer.x, pointer.y});
            ctx.write(out);
        });
    };
    // Our keys (we are active) and clicks on other apps' windows or the desktop.
    ctx.desktop().events().addLocalMonitor(events::eventMask(events::kEventKeyDown), [report](const events::AppEvent& e) {
        report(e);
        // Handing the event back unchanged lets it travel on, so watching a key does not swallow
        // it.
        return std::optional<events::AppEvent>(e);
    });
    // A global monitor can only observe and returns nothing, so report fits as it is, without the
    // wrapper the local monitor needs.
    ctx.desktop().events().addGlobalMonitor(events::eventMask(events::kEventLeftMouseDown), report);
});
// A planned name is known but has no handler. Using it ends the run with status 2 and a message
// built from the last argument: "it comes with the settings subsystem". The same name is
// registered as a command and as a trace because the two are refused with different texts.
const PlannedRegistrar planned(ScenarioCommands::Kind::command, {QStringLiteral("test-later")}, QStringLiteral("settings"));
const PlannedRegistrar plannedTrace(ScenarioCommands::Kind::trace, {QStringLiteral("test-later")}, QStringLiteral("settings"));
// A real registration wins over a planned one.
const PlannedRegistrar plannedButBuilt(ScenarioCommands::Kind::command, {QStringLiteral("test-throw")},
                                       QStringLiteral("settings"));

TEST(ScenarioRunnerTest, ExitStatusTellsScriptErrorsFromSystemFailures)
{
    struct Case {
        const char* script;
        int status;
        // A fragment the last output line must contain; null skips the check and leaves the status
        // alone to decide.
        const char* lastLine;
    };
    const Case cases[] = {
        {"settle\nadvance 1\n", 0, nullptr},
        {"settle\nfrobnicate x=1\nsettle\n", 2, R"({"t":0.000,"kind":"error","line":2,"message":"unknown command \"frobnicate\""})"},
        {"test-later\n", 2, "test-later: not built yet; it comes with the settings subsystem"},
        {"advance 2\ntest-throw\n", 1, R"({"t":2.000,"kind":"error","line":2,"message":"system failure: boom"})"},
        {"# comment\ntest-deadlock\n", 1, R"("line":2,"message":"deadlock in the virtual executor: )"},
        {"advance -1\n", 2, "advance: the duration must be 0 or more"},
        {"dump nothing\n", 2, R"(dump: unknown \"nothing\")"},
        {"trace test-later on\n", 2, "trace test-later: not built yet; it comes with the settings subsystem"},
        {"display id=1\nworld bare\n", 2, "world bare: only as the script's first command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const RunResult result = run(QString::fromUtf8(c.script));
        EXPECT_EQ(result.status, c.status);
        if (c.lastLine) {
            // last() needs a non-empty list, so this check has to be fatal. It leaves the whole
            // test, and the remaining cases are then not run.
            ASSERT_FALSE(result.lines.isEmpty());
            EXPECT_TRUE(result.lines.last().contains(QString::fromUtf8(c.lastLine))) << result.lines.last().toStdString();
        }
    }
}

TEST(ScenarioRunnerTest, TheRunStopsAtTheFirstError)
{
    const RunResult result = run(QStringLiteral("log \"one\"\nlog \"two\" extra\nlog \"three\"\n"));
    EXPECT_EQ(result.status, 2);
    ASSERT_EQ(result.lines.size(), 2);
    EXPECT_TRUE(result.lines[0].contains(R"("line":"one")"));
    EXPECT_TRUE(result.lines[1].contains(R"("kind":"error","line":2)"));
}

TEST(ScenarioRunnerTest, DefaultsWrittenByTheSystemAreCallsAndTheScriptsOwnAreNot)
{
    // The script's own writes stand on both sides of test-system-write and touch the same key, so
    // a recorder that could not tell the writers apart would list five calls instead of two.
    const RunResult result = run(QStringLiteral("defaults set app.logEnabled bool true\n"
                                                "defaults remove app.logEnabled\n"
                                                "test-system-write\n"
                                                "defaults set app.logEnabled bool false\n"));
    EXPECT_EQ(result.status, 0);
    const QStringList calls = result.lines.filter(R"("service":"defaults")");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].contains(R"("call":"set","args":{"key":"app.logEnabled"})"));
    EXPECT_TRUE(calls[1].contains(R"("call":"remove","args":{"key":"switcher.x"})"));
}

TEST(ScenarioRunnerTest, WorldBareLeavesOutTheSystemAppsButNotOurOwn)
{
    const RunResult bare = run(QStringLiteral("world bare\ndump world\n"));
    ASSERT_EQ(bare.status, 0);
    EXPECT_FALSE(bare.lines.last().contains("com.apple.dock"));
    const RunResult normal = run(QStringLiteral("dump world\n"));
    EXPECT_TRUE(normal.lines.last().contains("com.apple.dock"));
    // Our own app must be known in both worlds. The dump is parsed here because the ID has to be
    // the value of selfBundleID and not just appear somewhere in the line.
    for (const RunResult* r : {&bare, &normal})
        EXPECT_EQ(linesOf(*r, "dump", "world").back().value("selfBundleID").toString(), QStringLiteral("com.velmor.Velmor"));
}

TEST(ScenarioRunnerTest, InputLinesRunWhatTheirEventsMadeDueBeforeTheNextLine)
{
    // The app is activated before the watch starts because the local monitor sees keys meant for
    // us. The display is 900 high, so the click at y 20 from the top is reported as 900 - 20 = 880
    // from the bottom. If the handler ran one line later, it would find the pointer of "mouse
    // move" instead.
    const RunResult result = run(QStringLiteral("display id=1 frame=0,0,1440,900\n"
                                                "activate pid=self\n"
                                                "test-watch-input\n"
                                                "press shift+a\n"
                                                "click 10,20\n"
                                                "mouse move 50,60\n"));
    ASSERT_EQ(result.status, 0);
    const QStringList watched = result.lines.filter(R"("kind":"watched")");
    // One line for the key-down and one for the click; the pointer move matches neither monitor's
    // mask.
    ASSERT_EQ(watched.size(), 2);
    // The key-down's handler runs between the press's down and up: Shift is still held.
    EXPECT_TRUE(watched[0].contains(R"("flags":131072)")) << watched[0].toStdString();
    // The click's handler runs before the next line moves the pointer (screen coordinates, y up).
    EXPECT_TRUE(watched[1].contains(R"("pointer":[10,880])")) << watched[1].toStdString();
}

TEST(ScenarioRunnerTest, AFaultMustNameACallThatCanBeFaulted)
{
    struct Case {
        const char* line;
        const char* error; // null: accepted
    };
    // A call is checked against the service that is the target. A wid or pid target names no
    // service, so there the call must exist in some service, or be * for all of them. Clearing a
    // fault is checked in the same way, so a misspelt clear does not pass unnoticed. Window 101
    // and process 501 are accepted although no line of these scripts defines them.
    const Case cases[] = {
        {"fault target=system call=noSuchCall result=0", "fault: system has no call=noSuchCall (its calls: "},
        {"fault target=sytem call=loginItemStatus result=0", "fault: target=sytem is not wid=…, pid=… or one of ax|"},
        {"fault target=pid=501 call=copyAtribute result=-25204", "fault: no service has a call=copyAtribute"},
        // A call of another service is not one of this service's.
        {"fault target=ax call=copyWindowInfo result=none", "fault: ax has no call=copyWindowInfo"},
        {"fault target=screens call=orderOut result=0", "fault: call=orderOut is only recorded, it cannot be faulted"},
        {"fault clear target=ax call=copyAtribute", "fault: ax has no call=copyAtribute"},
        {"fault target=system call=loginItemStatus result=0 once", nullptr},
        {"fault target=wid=101 call=copyAttribute detail=AXTitle result=-25204", nullptr},
        {"fault target=workspace call=NSWorkspaceDidHideApplicationNotification result=1", nullptr},
        {"fault target=pid=501 call=* cost=0.5", nullptr},
        {"fault clear target=ax", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const RunResult result = run(QString::fromUtf8(c.line) + QLatin1Char('\n'));
        EXPECT_EQ(result.status, c.error ? 2 : 0);
        // An accepted fault is judged by its status alone, because the script has no further line
        // that would print something.
        if (!c.error) continue;
        ASSERT_FALSE(result.lines.isEmpty());
        EXPECT_TRUE(result.lines.last().contains(QString::fromUtf8(c.error))) << result.lines.last().toStdString();
    }
}

} // namespace
} // namespace velmor::scenario
