#include "app/SubsystemLinks.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <string_view>

namespace {

// The usual display, counting the runs that reported an error. A benchmark that cannot run where it
// is (no X display, say) reports an error starting "skipped:"; that one is a skip, not a failure.
class FailureCountingReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& context) override
    {
        display->SetOutputStream(&GetOutputStream());
        display->SetErrorStream(&GetErrorStream());
        return display->ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.error_occurred && !std::string_view(run.error_message).starts_with("skipped:")) ++failures;
        display->ReportRuns(runs);
    }
    void Finalize() override { display->Finalize(); }

    int failures = 0;

private:
    // The library keeps the reporter the flags chose for the whole run.
    benchmark::BenchmarkReporter* display = benchmark::CreateDefaultDisplayReporter();
};

} // namespace

int main(int argc, char** argv)
{
    // The kit benchmarks paint widgets.
    QApplication app(argc, argv);
    velmor::linkSubsystems();
    benchmark::Initialize(&argc, argv);
    FailureCountingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A benchmark whose world did not come about fails the run, so a smoke run of every benchmark
    // catches it.
    return reporter.failures == 0 ? 0 : 1;
}
