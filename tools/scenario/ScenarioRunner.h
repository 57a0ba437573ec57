#pragma once
// Runs one scenario script on a fresh world: a virtual clock, a simulated desktop, an in-memory
// defaults store, a private root folder and a composition root, and streams what the system does
// as JSON lines. Exit status: 0 when the script ran to its end, 2 on a script error, 1 when the
// system itself failed (an uncaught exception, a deadlock found by the virtual executor).

#include <QString>

#include <cstdio>

namespace velmor::scenario {

class ScenarioRunner {
public:
    static int run(const QString& script, std::FILE* out);
};

} // namespace velmor::scenario
