#pragma once
#include <QString>
#include <QStringList>

#include <mutex>

namespace velmor::test {

// Collects every message handed to appLog (platform reports included) while it lives, so a test
// can assert the log lines a behaviour writes. Any thread.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // Lines that contain the text.
    QStringList matching(const QString& text) const;
    bool contains(const QString& text) const { return !matching(text).isEmpty(); }
    void clear();

private:
    mutable std::mutex mutex;
    QStringList captured;
    int token = 0;
};

} // namespace velmor::test
