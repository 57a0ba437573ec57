/*
 * Runs one script from start to finish against a simulated desktop on a virtual clock. run() makes
 * a temporary root, builds the world inside a scope, then parses and executes the lines in order
 * until one fails. A line's command goes through runCommand() to a registered handler, while
 * Streams listens to the system and writes what happens through the same context. Failures of a
 * line reach run() as exceptions and become an error line plus an exit status. Teardown order
 * matters: subsystem streams and states go while the desktop and services still exist.
 */
#include "scenario/ScenarioRunner.h"

#include "app/SubsystemLinks.h"
#include "platform/Value.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SpaceFront.h"
#include "scenario/CallJson.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"
#include "services/AppLog.h"
#include "services/AppServices.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>


namespace velmor::scenario {

namespace {

using Kind = ScenarioCommands::Kind;

OutputLine errorLine(int line, const QString& message)
{
    OutputLine out(QStringLiteral("error"));
    if (line > 0) out.add(QStringLiteral("line"), line);
    out.add(QStringLiteral("message"), message);
    return out;
}

void runCommand(ScenarioContext& ctx, const ScriptLine& line)
{
    // A handler can reject a line by throwing a ScriptError, as both fallbacks below do; run()
    // turns it into the error line.
    if (const CommandHandler* handler = ScenarioCommands::command(line.command)) {
        (*handler)(ctx, line);
        return;
    }
    if (auto subsystem = ScenarioCommands::plannedSubsystem(Kind::command, line.command)) {
        throw ScriptError(QStringLiteral("%1: not built yet; it comes with the %2 subsystem").arg(line.command, *subsystem));
    }
    throw ScriptError(QStringLiteral("unknown command \"%1\"").arg(line.command));
}

// The streams every run carries: log lines, notifications on both centres, defaults written by the
// system and the platform calls the simulation records. Installed after the world exists and
// removed before it goes.
class Streams {
public:
    // The callbacks capture this, so the object must stay where it is and outlive them; the
    // destructor takes each one off again.
    Streams(ScenarioContext& ctx, sim::Desktop& desktop) : ctx(ctx), desktop(desktop)
    {
        logToken = addLogSink([this](const QString& message) {
            OutputLine line(QStringLiteral("log"));
            line.add(QStringLiteral("line"), message);
            this->ctx.write(line);
        });
        auto notificationTap = [this](const notifications::Notification& n) {
            OutputLine line(QStringLiteral("notification"));
            line.add(QStringLiteral("name"), n.name);
            line.add(QStringLiteral("object"), valueToJson(n.object));
            line.add(QStringLiteral("userInfo"), valueToJson(platform::Value(n.userInfo)));
            this->ctx.write(line);
        };
        callToken = desktop.recorder().addListener([this](const sim::CallRecord& record) {
            this->ctx.write(callLine(record));
        });
        frontToken = desktop.addChangeListener([this] { reportFrontChanges(); });
        // Baseline for the first comparison; with an empty map the first change would report the
        // front window of every display.
        lastFronts = currentFronts();
        defaultTap = notifications::defaultCenter().addTap(notificationTap);
        workspaceTap = notifications::workspaceCenter().addTap(notificationTap);
        defaultsToken = defaults::addWriteTap([this](const QString& key, const std::optional<platform::Value>& value) {
            // The mark works once: the first write of that key clears it, so a second write of the
            // same key, made by the system in reaction, is streamed.
            if (this->ctx.scriptDefaultsWrite == key) {
                this->ctx.scriptDefaultsWrite.reset();
                return;
            }
            OutputLine line(QStringLiteral("call"));
            line.add(QStringLiteral("service"), QStringLiteral("defaults"));
            line.add(QStringLiteral("call"), value ? QStringLiteral("set") : QStringLiteral("remove"));
            line.add(QStringLiteral("args"), QJsonObject{{"key", key}});
            this->ctx.write(line);
        });
    }

    ~Streams()
    {
        removeLogSink(logToken);
        desktop.recorder().removeListener(callToken);
        desktop.removeChangeListener(frontToken);
        notifications::defaultCenter().removeTap(defaultTap);
        notifications::workspaceCenter().removeTap(workspaceTap);
        defaults::removeWriteTap(defaultsToken);
    }

private:
    // The frontmost window of each display's current Space.
    using Fronts = std::map<uint32_t, sim::SpaceFront>;
    Fronts currentFronts() const
    {
        Fronts out;
        for (const sim::SpaceFront& f : desktop.withWorld([](const sim::World& w) { return sim::spaceFronts(w); }))
            if (f.current) out.emplace(f.display, f);
        return out;
    }

    // A focus line whenever the window a user sees in front changes: another window, or the same
    // one on another Space.
    void reportFrontChanges()
    {
        // Held from reading the world to replacing lastFronts, so two callbacks can't compare with
        // the same old state and report one change twice.
        std::lock_guard lock(frontMutex);
        Fronts now = currentFronts();
        for (const auto& [display, front] : now) {
            auto before = lastFronts.find(display);
            const bool same = before != lastFronts.end() && before->second.wid == front.wid &&
                              before->second.space == front.space;
            // A display with no front window writes nothing but is still stored, so if window 7
            // goes away, that is seen here, and it then comes back, it gets a new line.
            if (same || !front.wid) continue;
            OutputLine line(QStringLiteral("focus"));
            line.add(QStringLiteral("pid"), front.windowPid.value_or(0));
            line.add(QStringLiteral("wid"), static_cast<qint64>(*front.wid));
            line.add(QStringLiteral("space"), static_cast<qint64>(front.space));
            ctx.write(line);
        }
        lastFronts = std::move(now);
    }

    ScenarioContext& ctx;
    sim::Desktop& desktop;
    std::mutex frontMutex;
    Fronts lastFronts;
    int frontToken = 0;
    int logToken = 0;
    int callToken = 0;
    int defaultTap = 0;
    int workspaceTap = 0;
    int defaultsToken = 0;
};

// `world bare` is honoured only as the first command, and the desktop is built before any line runs,
// so the script is looked at once beforehand.
bool startsBare(const QStringList& lines, const std::map<QString, QString>& variables)
{
    // The first line that parses to a command decides. The words must match exactly: "world bare"
    // gives true, "world bare x" gives false.
    for (int i = 0; i < lines.size(); ++i) {
        try {
            auto line = ScriptLine::parse(lines[i], i + 1, variables);
            if (!line) continue;
            return line->command == QLatin1String("world") && line->words == QStringList{QStringLiteral("bare")};
        } catch (const ScriptError&) {
            return false; // reported when the line runs
        }
    }
    return false;
}

} // namespace

// Returns 0 when all lines ran, 2 when a line threw a ScriptError, and 1 for a failed temporary
// folder, a deadlock or another standard exception.
int ScenarioRunner::run(const QString& script, std::FILE* out)
{
    // Declared before the clock and the context, so the folder is removed after both are gone.
    QTemporaryDir rootDir;
    if (!rootDir.isValid()) {
        std::fprintf(stderr, "velmor-scenario: cannot create a temporary root folder\n");
        return 1;
    }
    QDir(rootDir.path()).mkpath(QStringLiteral("home"));

    // Destroyed last: everything below may still schedule or cancel work while it goes.
    dispatch::VirtualTimeEnvironment environment;
    ScenarioContext ctx(environment, rootDir.path(), out);
    QString deadlockDump;
    // Keeps the dump text for the DeadlockError branch below, which adds it to the message.
    environment.setDeadlockHandler([&deadlockDump](const QString& dump) { deadlockDump = dump; });

    const std::map<QString, QString> variables{{QStringLiteral("ROOT"), ctx.root()}, {QStringLiteral("HOME"), ctx.home()}};
    const QStringList lines = script.split(QLatin1Char('\n'));

    int status = 0;
    {
        // Built in this order and torn down in reverse, so the system's services go first and the
        // clock last.
        notifications::InstalledCenters centres;
        defaults::MemoryDomains domains;
        sim::Desktop::Options options;
        options.root = ctx.root();
        options.bare = startsBare(lines, variables);
        sim::Desktop desktop(options);
        desktop.install();
        // Until `start`, world lines describe the state at launch, not a series of events.
        desktop.setQuiet(true);
        // Must come before the streams are installed and any command runs, since ctx.desktop()
        // throws without it.
        ctx.setDesktop(&desktop);
        linkSubsystems();
        AppServices services;
        Streams streams(ctx, desktop);
        std::vector<std::function<void()>> subsystemStreams;
        // An installer may return an empty function when it has nothing to undo; that one isn't
        // kept.
        for (const StreamInstaller& install : ScenarioCommands::streams())
            if (auto remove = install(ctx)) subsystemStreams.push_back(std::move(remove));

        // The status test ends the run at the first failing line; later lines aren't run.
        for (int i = 0; i < lines.size() && status == 0; ++i) {
            const int number = i + 1;
            try {
                auto line = ScriptLine::parse(lines[i], number, variables);
                if (!line) continue;
                ctx.beginCommand(number);
                runCommand(ctx, *line);
                // Reached only when the handler returned. Lines that parse to nothing skip it
                // through continue, so isFirstCommand() stays true across leading lines that hold
                // no command.
                ctx.endCommand();
            } catch (const ScriptError& e) {
                ctx.write(errorLine(number, e.message()));
                status = 2;
            } catch (const dispatch::DeadlockError&) {
                ctx.write(errorLine(number, QStringLiteral("deadlock in the virtual executor: ") + deadlockDump));
                status = 1;
            } catch (const std::exception& e) {
                ctx.write(errorLine(number, QStringLiteral("system failure: ") + QString::fromUtf8(e.what())));
                status = 1;
            }
        }
        // Undone newest first, and before the states their callbacks may use are cleared.
        for (auto it = subsystemStreams.rbegin(); it != subsystemStreams.rend(); ++it) (*it)();
        // Called here because ctx lives outside this block: its destructor runs after the desktop
        // and services are gone.
        ctx.clearStates();
    }
    // The desktop ended with the block, so the context must not keep a pointer to it.
    ctx.setDesktop(nullptr);
    return status;
}

} // namespace velmor::scenario
