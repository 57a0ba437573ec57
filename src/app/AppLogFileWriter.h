#pragma once
#include "platform/dispatch/Dispatch.h"

#include <QString>

#include <cstdint>

namespace velmor {

// Appends stamped log lines to `Velmor.log` in the caches folder on its own serial queue
// ("com.velmor.applog"), so callers never wait for the disk. The first line opens the file
// (creating it) and continues at its end: an earlier run's content counts towards the limit. The
// line that makes the file reach 2 MiB is its last; the file then becomes `Velmor.log.old`
// (replacing the one before) and a new empty log starts. Every file-system error drops the line
// silently; a file deleted or moved away by someone else is noticed and a new one opened.
//
// One shared instance; its state is touched only on its queue.
class AppLogFileWriter {
public:
    static AppLogFileWriter& shared();
    AppLogFileWriter();
    ~AppLogFileWriter();
    AppLogFileWriter(const AppLogFileWriter&) = delete;
    AppLogFileWriter& operator=(const AppLogFileWriter&) = delete;

    // Enqueues a stamped line (without its line break); returns at once. Any thread.
    void write(const QString& line);
    // Waits until every line enqueued before has been handled (tests, benchmarks, shutdown).
    void flush();

    static QString logFilePath();
    static QString predecessorPath(const QString& logPath) { return logPath + QStringLiteral(".old"); }

    static constexpr uint64_t kMaxFileSize = 2097152; // 2 MiB

private:
    void writeLine(const QString& line);
    void openIfNeeded(const QString& path);
    bool stillAtPath(const QString& path) const;
    void closeHandle();
    void rotate(const QString& path);

    dispatch::Queue queue;
    uint64_t maxFileSize = kMaxFileSize;
    int handle = -1;
    uint64_t writtenBytes = 0;
};

} // namespace velmor
