#include "launcher/DockPrefsWatcher.h"

#include "platform/dispatch/FileSource.h"
#include "services/AppLog.h"

namespace velmor {

using dispatch::FileSource;

// Touched only on `queue`.
struct DockPrefsWatcher::State : std::enable_shared_from_this<State> {
    QString path;
    dispatch::Queue queue;
    std::function<void()> onChange;
    dispatch::Seconds debounceInterval = 0.4;

    std::unique_ptr<FileSource> source;
    dispatch::WorkItemPtr pendingWork;
    bool isCancelled = false;
    int reopenAttempts = 0;

    // Answers whether the file is watched now.
    bool open()
    {
        std::weak_ptr<State> weak = weak_from_this();
        source = FileSource::open(path, FileSource::write | FileSource::rename | FileSource::deleted, queue,
                                  [weak](FileSource::EventSet events) {
                                      if (auto s = weak.lock()) s->handle(events);
                                  });
        if (source) {
            reopenAttempts = 0;
            return true;
        }
        reopenAttempts += 1;
        if (reopenAttempts > kMaxReopenAttempts) {
            appLog(QStringLiteral("[DockAutoListenManager] dock.plist 重连失败，已达重试上限 path=") + path);
            return false;
        }
        queue.asyncAfter(kReopenDelay, [weak] {
            auto s = weak.lock();
            if (!s || s->isCancelled || s->source) return;
            // The file is back after it went away: what it holds now was never read.
            if (s->open()) s->scheduleChange();
        });
        return false;
    }

    void handle(FileSource::EventSet events)
    {
        if (events & (FileSource::rename | FileSource::deleted)) reopen();
        else if (events & FileSource::write) scheduleChange();
    }

    void reopen()
    {
        if (isCancelled) return;
        source.reset();
        open();
        scheduleChange();
    }

    // A burst of changes leads to one call, debounceInterval after the last of them.
    void scheduleChange()
    {
        if (pendingWork) pendingWork->cancel();
        pendingWork = dispatch::WorkItem::create([weak = weak_from_this()] {
            if (auto s = weak.lock(); s && s->onChange) s->onChange();
        });
        queue.asyncAfter(debounceInterval, pendingWork);
    }
};

DockPrefsWatcher::DockPrefsWatcher(QString path, dispatch::Seconds debounceInterval, std::function<void()> onChange)
    : state(std::make_shared<State>())
{
    state->path = std::move(path);
    state->queue = dispatch::queue(QStringLiteral("com.velmor.dockPrefsWatcher"), dispatch::QoS::utility);
    state->onChange = std::move(onChange);
    state->debounceInterval = debounceInterval;
}

DockPrefsWatcher::~DockPrefsWatcher()
{
    // The state lives on until its queue let go of it; its watch and pending call end now.
    stop();
}

void DockPrefsWatcher::start()
{
    state->queue.async([s = state] {
        s->isCancelled = false;
        if (!s->source) s->open();
    });
}

void DockPrefsWatcher::stop()
{
    state->queue.async([s = state] {
        s->isCancelled = true;
        if (s->pendingWork) s->pendingWork->cancel();
        s->pendingWork.reset();
        s->source.reset();
    });
}

} // namespace velmor
