#pragma once
// The file-system questions the launcher asks: does a path exist, what name does a file show, and
// a deep walk of a folder that skips hidden entries and never enters a package (an ".app" bundle
// and its kind), so nothing inside a bundle is listed. Any thread; unreadable folders are skipped.

#include <QString>

#include <functional>

namespace velmor::workspace::files {

bool exists(const QString& path);
// The name the file shows: its last path component.
QString displayName(const QString& path);

// Calls visit with every entry below folder, depth first in name order. False when the folder
// cannot be listed at all.
bool enumerate(const QString& folder, const std::function<void(const QString& path)>& visit);

} // namespace velmor::workspace::files
