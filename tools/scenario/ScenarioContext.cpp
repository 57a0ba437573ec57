/*
 * Carries one run's paths, output and lifecycle for the command handlers. Paths are turned between
 * script and disk form with the root folder as the border, and output lines are stamped from the
 * virtual clock. Calls that need the desktop throw a ScriptError until setDesktop() has been given
 * one.
 */
#include "scenario/ScenarioContext.h"

#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/Desktop.h"
#include "scenario/OutputLine.h"
#include "scenario/ScriptError.h"

#include <QDir>

namespace velmor::scenario {

ScenarioContext::ScenarioContext(dispatch::VirtualTimeEnvironment& environment, QString root, std::FILE* output)
    : env(environment), rootPath(QDir::cleanPath(root)), homePath(rootPath + QStringLiteral("/home")), out(output)
{
}

ScenarioContext::~ScenarioContext() { clearStates(); }

void ScenarioContext::clearStates()
{
    while (!stateOrder.empty()) {
        stateOrder.pop_back();
    }
    states.clear();
}

sim::Desktop& ScenarioContext::desktop()
{
    if (!simDesktop) throw ScriptError(QStringLiteral("no simulated desktop in this run"));
    return *simDesktop;
}

void ScenarioContext::settle() { env.runUntilIdle(); }

void ScenarioContext::markStarted()
{
    started = true;
    desktop().setQuiet(false);
}

QString ScenarioContext::resolvePath(const QString& path) const
{
    if (path.isEmpty()) throw ScriptError(QStringLiteral("empty path"));
    if (!simDesktop) throw ScriptError(QStringLiteral("no simulated desktop in this run"));
    const QString full = simDesktop->resolvePath(path);
    // The slash is part of the test: with root /tmp/a, the path /tmp/ab/x would pass a bare prefix
    // check.
    if (full != rootPath && !full.startsWith(rootPath + QLatin1Char('/'))) {
        throw ScriptError(QStringLiteral("path %1 leaves the run's root folder").arg(path));
    }
    return full;
}

QString ScenarioContext::scriptPath(const QString& diskPath) const
{
    const QString clean = QDir::cleanPath(diskPath);
    if (clean == rootPath) return QStringLiteral("/");
    // With root /tmp/a, the path /tmp/a/home/x becomes /home/x, as mid() starts at the slash.
    if (clean.startsWith(rootPath + QLatin1Char('/'))) return clean.mid(rootPath.size());
    return clean;
}

void ScenarioContext::write(const OutputLine& line)
{
    const QByteArray text = line.render(env.uptime());
    // Text and newline go out under one lock, so lines from different threads can't mix.
    std::lock_guard lock(outputMutex);
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), out);
    std::fputc('\n', out);
    std::fflush(out);
}

} // namespace velmor::scenario
