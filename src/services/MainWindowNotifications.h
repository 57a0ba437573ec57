#pragma once
#include <QString>

namespace velmor {

// Posted by the application delegate after showing the main window; no object.
inline const QString kMainWindowDidShow = QStringLiteral("velmor.mainWindowDidShow");
// Asks the main window's controller to close (order out) the window; the window or no object.
inline const QString kMainWindowDidRequestClose = QStringLiteral("velmor.mainWindowDidRequestClose");

} // namespace velmor
