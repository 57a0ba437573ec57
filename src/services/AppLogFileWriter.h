#pragma once
#include "platform/dispatch/Dispatch.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

namespace velmor {

// Appends stamped log lines to `Velmor.log` in the caches folder on its own serial queue
// ("com.velmor.applog"), so callers never wait for the disk: a caller only appends its line to the
// pending list (and wakes the queue when the list was empty); the queue writes what is pending in
// enqueue order, many lines to one write. The first line opens the file
// (creating it) and continues at its end: an earlier run's content counts towards the limit. The
// line that makes the file reach 2 MiB is its last; the file then becomes `Velmor.log.old`
// (replacing the one before) and a new empty log starts; when the old file cannot be replaced or the
// log cannot be renamed, the log is emptied instead, its first line saying so, so the two files never
// hold more than twice the limit. Every other file-system error drops the line silently; a file
// deleted or moved away by someone else is noticed and a new one opened.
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
    // The same for "[" + stamp + "] " + message, put together on the queue.
    void write(const QString& stamp, const QString& message);
    // Waits until every line enqueued before has been handled (tests, benchmarks, shutdown).
    void flush();

    static QString logFilePath();
    static QString predecessorPath(const QString& logPath) { return logPath + QStringLiteral(".old"); }

    static constexpr uint64_t kMaxFileSize = 2097152; // 2 MiB

private:
    void drain();
    struct Pending {
        QString stamp; // empty: the message is the whole line
        QString message;
    };
    void writeLines(const std::vector<Pending>& lines);
    void openIfNeeded(const QString& path);
    bool stillAtPath(const QString& path) const;
    void closeHandle();
    void rotate(const QString& path);

    dispatch::Queue queue;
    std::mutex pendingMutex;
    std::vector<Pending> pending; // guarded by pendingMutex
    bool drainScheduled = false;  // guarded by pendingMutex
    uint64_t maxFileSize = kMaxFileSize;
    int handle = -1;
    uint64_t writtenBytes = 0;
};

} // namespace velmor
