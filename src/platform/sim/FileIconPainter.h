#pragma once
// The icons of the simulated desktop's files: a rounded tile in a colour taken from the path, with
// the first letter of the file's name, so two apps never look alike and a picture tells which path
// it came from. Deterministic for a path as a script names it (not the run's temporary root). Any
// thread.

#include <QImage>
#include <QString>

namespace velmor::sim {

// kFileIconPixels square, point size = pixel size.
QImage paintFileIcon(const QString& scriptPath);

} // namespace velmor::sim
