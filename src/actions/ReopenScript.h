#pragma once
#include <QString>

#include <optional>

namespace velmor {

// The AppleScript that asks an app to reopen (build a window) and come forward. Its source is built
// only from a bundle identifier made of ASCII letters, digits, dots and hyphens, so no outside text
// can change what the script does: anything else (a quote, a backslash, a line break, any other
// character, or nothing at all) gets no script. Pure functions, any thread.
struct ReopenScript {
    static bool isAcceptedBundleID(const QString& bundleID);
    // The five-line source, or none when the identifier is not accepted.
    static std::optional<QString> source(const QString& bundleID);
    // The identifier as a log line may show it: control characters written as escapes (\n, \r, \t,
    // \u001B), so a refused identifier cannot break the line.
    static QString loggable(const QString& bundleID);
};

} // namespace velmor
