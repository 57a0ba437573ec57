#pragma once
#include "scenario/ScenarioRunner.h"
#include "support/SimEnvironment.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace velmor::scenario {

// A script run on a fresh world: the exit status and the output lines.
struct RunResult {
    int status = 0;
    QStringList lines;
};

inline RunResult run(const QString& script)
{
    test::ensureQtApplication();
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    RunResult result;
    result.status = ScenarioRunner::run(script, out);
    std::fclose(out);
    result.lines = QString::fromUtf8(buffer, static_cast<qsizetype>(size)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::free(buffer);
    return result;
}

} // namespace velmor::scenario
