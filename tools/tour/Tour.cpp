/*
 * Runs the registered tour steps one after another on a single simulated world and turns the
 * outcome into an exit status. Log lines are collected in memory by a sink for as long as the
 * world lives and are written out after it is torn down. A step that throws marks the tour as
 * failed but does not stop the steps after it.
 */
#include "tour/Tour.h"

#include "app/SubsystemLinks.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/DemoWorld.h"
#include "platform/sim/Desktop.h"
#include "services/AppLog.h"
#include "services/AppServices.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <mutex>

namespace velmor::tour {

namespace {

// Every log line of the tour, stamped with the virtual time, for "tour.log".
class TourLog {
public:
    explicit TourLog(dispatch::VirtualTimeEnvironment& env) : env(env)
    {
        // The sink holds this, so the object must stay where it is until the destructor removes
        // the sink. The message is substituted last, so a percent sign followed by a digit inside
        // it is left as it is. An uptime of 1.5 is stamped [t=1.500].
        token = addLogSink([this](const QString& message) {
            const QString line = QStringLiteral("[t=%1] %2").arg(this->env.uptime(), 0, 'f', 3).arg(message);
            std::lock_guard lock(mutex);
            lines << line;
        });
    }
    ~TourLog() { removeLogSink(token); }

    bool write(const QString& path) const
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
        // The same mutex guards the sink's appends, so the list cannot grow while it is being
        // walked.
        std::lock_guard lock(mutex);
        for (const QString& line : lines) file.write(line.toUtf8() + '\n');
        return file.error() == QFile::NoError;
    }

private:
    dispatch::VirtualTimeEnvironment& env;
    mutable std::mutex mutex;
    QStringList lines;
    int token = 0;
};

} // namespace

int runTour(const QString& outputDir)
{
    if (!QDir().mkpath(outputDir)) {
        std::fprintf(stderr, "velmor: cannot create the tour folder %s\n", qPrintable(outputDir));
        return 1;
    }
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "velmor: cannot create a temporary world root\n");
        return 1;
    }

    // The world the tour plays on, built and torn down like a test's: the clock first and last,
    // then the centres, an in-memory defaults store (the user's own settings stay untouched), the
    // simulated desktop with the demo world, and the composition root.
    dispatch::VirtualTimeEnvironment environment;
    // Declared after the clock, which its sink reads, and outside the block below, so lines logged
    // while the world is torn down are still collected.
    TourLog log(environment);
    bool completed = true;
    {
        notifications::InstalledCenters centres;
        defaults::MemoryDomains domains;
        sim::Desktop::Options options;
        options.root = root.path();
        sim::Desktop desktop(options);
        desktop.install();
        // The desktop is quiet while the demo world is filled in and the work this causes runs
        // out; it is switched back before the subsystems are linked and the services start.
        desktop.setQuiet(true);
        sim::DemoWorld::populate(desktop);
        environment.runUntilIdle();
        desktop.setQuiet(false);
        linkSubsystems();
        AppServices services;

        TourContext tour(environment, desktop, outputDir);
        appLog(QStringLiteral("[Tour] started dir=%1").arg(QDir(outputDir).absolutePath()));
        for (const TourSteps::Entry& step : TourSteps::all()) {
            appLog(QStringLiteral("[Tour] step name=%1").arg(step.name));
            try {
                step.run(tour);
            } catch (const std::exception& e) {
                appLog(QStringLiteral("[Tour] step failed name=%1 error=%2").arg(step.name, QString::fromUtf8(e.what())));
                tour.fail();
            }
        }
        appLog(QStringLiteral("[Tour] finished screenshots=%1").arg(tour.screenshots().size()));
        // Copied out because the tour context ends with this block, while the exit status is
        // decided after it.
        completed = !tour.hasFailed();
    }
    // Written even when a step has failed, since the log then holds the reason. A log that cannot
    // be written gives status 1 by itself.
    if (!log.write(QDir(outputDir).filePath(QStringLiteral("tour.log")))) {
        std::fprintf(stderr, "velmor: cannot write the tour log\n");
        return 1;
    }
    return completed ? 0 : 1;
}

} // namespace velmor::tour
