#pragma once
// A watch on one file for writes, renames and its deletion, like a file-system object source on a
// descriptor opened for event notification only: the watch follows the file it opened (a rename
// moves the file, not the watch to the path), and events arrive on the given queue as a set. Built
// on inotify; a missing file cannot be opened, so the caller retries.
//
// For real a thread per source waits on the inotify descriptor; in virtual time the executor polls
// it (ExternalSources.h), so a file a test writes is noticed at the current virtual instant.
// Destroying or cancelling the source stops delivery: once cancel() returns, the handler is not
// called again (a delivery already running on the queue finishes).

#include "platform/dispatch/Dispatch.h"

#include <QString>

#include <functional>
#include <memory>

namespace velmor::dispatch {

class FileSource {
public:
    enum Event : unsigned { write = 1, rename = 2, deleted = 4 };
    using EventSet = unsigned;
    using Handler = std::function<void(EventSet events)>;

    // None when the file cannot be watched (missing, no permission).
    static std::unique_ptr<FileSource> open(const QString& path, EventSet mask, Queue queue, Handler handler);
    ~FileSource();
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    void cancel();
    QString path() const { return watchedPath; }

    // Sources open now (so tests check that features tear down).
    static int liveCount();

    struct State;

private:
    FileSource(QString path, std::shared_ptr<State> state);
    QString watchedPath;
    std::shared_ptr<State> state;
};

} // namespace velmor::dispatch
