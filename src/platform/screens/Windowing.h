#pragma once
// Our own windows and the platform's chrome as the system uses them, through the installed backend
// (the simulated desktop's model, or the Qt adapter in interactive runs).

#include "platform/screens/WindowingService.h"

namespace velmor::screens {

// Installs the backend; returns the one installed before. nullptr uninstalls.
WindowingService* installWindowing(WindowingService* backend);
WindowingService& windowing();

} // namespace velmor::screens
