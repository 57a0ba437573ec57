#include "app/SubsystemLinks.h"

#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char** argv)
{
    // The kit benchmarks paint widgets.
    QApplication app(argc, argv);
    velmor::linkSubsystems();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
