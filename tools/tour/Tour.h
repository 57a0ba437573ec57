#pragma once
// `velmor --tour DIR`: plays every registered tour step on the simulated desktop with its demo
// world, in virtual time, and writes the screenshots and the log ("tour.log") into DIR. Returns the
// process's exit status: 0 when every step ran and every picture was written.

#include <QString>

namespace velmor::tour {

int runTour(const QString& outputDir);

} // namespace velmor::tour
