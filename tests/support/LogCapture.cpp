/*
 * Registers a sink that appends each message under a mutex, while the readers return copies taken
 * under the same mutex, so a test can read while other threads still log.
 */
#include "support/LogCapture.h"

#include "services/AppLog.h"

namespace velmor::test {

LogCapture::LogCapture()
{
    token = addLogSink([this](const QString& message) {
        std::lock_guard lock(mutex);
        captured << message;
    });
}

LogCapture::~LogCapture() { removeLogSink(token); }

QStringList LogCapture::lines() const
{
    std::lock_guard lock(mutex);
    return captured;
}

QStringList LogCapture::matching(const QString& text) const
{
    std::lock_guard lock(mutex);
    return captured.filter(text);
}

void LogCapture::clear()
{
    std::lock_guard lock(mutex);
    captured.clear();
}

} // namespace velmor::test
