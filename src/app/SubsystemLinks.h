#pragma once

namespace velmor {

// Hands the lower subsystems the entry points of the higher ones they must reach (the launcher's
// hot keys reach the switcher, the window monitor tells the thumbnail cache), so no folder includes
// one above it. Process-wide and idempotent; every process that runs the system calls it before
// the system starts: the app, the scenario runner, the tour, the test environment, the benchmarks.
void linkSubsystems();

} // namespace velmor
