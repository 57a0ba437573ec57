// The shell's hot paths: appLog is called everywhere (with logging off it must cost almost
// nothing; with it on the caller never waits for the disk, and the writer keeps up with bursts),
// and L() runs for every text a view shows.

#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/RealExecutor.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "platform/system/System.h"
#include "services/AppLog.h"
#include "services/AppLogFileWriter.h"
#include "services/AppServices.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <memory>

namespace {

using namespace velmor;

// The real executor (the log queue is a worker thread), in-memory defaults, a simulated desktop
// for the caches and resources folders (a temporary root), and a composition root.
struct ShellWorld {
    dispatch::RealExecutor executor;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop;
    std::unique_ptr<AppServices> services = std::make_unique<AppServices>();

    explicit ShellWorld(bool logging)
    {
        desktop.install();
        defaults::set(QStringLiteral("app.logEnabled"), platform::Value(logging));
    }
    ~ShellWorld()
    {
        AppLogFileWriter::shared().flush();
        services.reset();
    }
};

const QString kMessage = QStringLiteral("[AppWindowMonitor] 窗口创建 pid=501 wid=12345 title=Inbox");

void ShellAppLogOff(benchmark::State& state)
{
    ShellWorld world(false);
    for (auto _ : state) appLog(kMessage);
}
BENCHMARK(ShellAppLogOff);

// What the calling thread pays with logging on: the setting, the stamp and the hand-off.
void ShellAppLogOnCallerSide(benchmark::State& state)
{
    ShellWorld world(true);
    for (auto _ : state) appLog(kMessage);
    AppLogFileWriter::shared().flush();
}
BENCHMARK(ShellAppLogOnCallerSide)->Iterations(100000);

// 100,000 lines from the first call until the last is on disk (roll-overs included).
void ShellAppLog100kLinesWritten(benchmark::State& state)
{
    ShellWorld world(true);
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) appLog(kMessage);
        AppLogFileWriter::shared().flush();
    }
}
BENCHMARK(ShellAppLog100kLinesWritten)->Unit(benchmark::kMillisecond)->Iterations(3);

// L() after the first load of the chosen language's table.
void ShellLocalizedText(benchmark::State& state)
{
    ShellWorld world(false);
    const QString folder = QDir(system::resourcesDirectory()).filePath(QStringLiteral("Localization/en.lproj"));
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(QStringLiteral("Shell.json")));
    file.open(QIODevice::WriteOnly);
    QByteArray json = "{";
    for (int i = 0; i < 500; ++i) json += QStringLiteral("\"文字%1\": \"Text %1\",").arg(i).toUtf8();
    json += "\"退出\": \"Quit\"}";
    file.write(json);
    file.close();
    defaults::set(QStringLiteral("app.language"), platform::Value(QStringLiteral("en")));
    const QString source = QStringLiteral("退出");
    benchmark::DoNotOptimize(L(source));
    for (auto _ : state) benchmark::DoNotOptimize(L(source));
}
BENCHMARK(ShellLocalizedText);

} // namespace
