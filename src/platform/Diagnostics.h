#pragma once
// Diagnostics of the platform layer. Platform code cannot reach the app's log, so it reports through
// this hook; the app points the sink at its log function at start-up, and until then (or in a
// program that never sets one) reports go to stderr.
//
// VELMOR_CHECK(cond, action) is the recoverable check for "can't happen" states: when cond is false
// it reports the condition, file and line, then runs action (`return;`, `return {};`, `continue;`)
// instead of crashing. Use it like a statement, with a trailing semicolon.

#include <QString>

#include <functional>

namespace velmor::platform {

using ReportSink = std::function<void(const QString& message)>;

// Hands one finished message to the sink. Any thread; the sink is called on the caller's thread.
void report(const QString& message);

// Replaces the sink; an empty function restores stderr. Any thread.
void setReportSink(ReportSink sink);

// The report of a failed VELMOR_CHECK.
void reportCheckFailure(const char* condition, const char* file, int line);

} // namespace velmor::platform

#define VELMOR_CHECK(cond, action)                                                                 \
    if (static_cast<bool>(cond)) {                                                                 \
    } else {                                                                                       \
        ::velmor::platform::reportCheckFailure(#cond, __FILE__, __LINE__);                         \
        action;                                                                                    \
    }                                                                                              \
    do {                                                                                           \
    } while (0)
