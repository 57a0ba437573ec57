#include "platform/dispatch/FileSource.h"

#include "platform/dispatch/ExternalSources.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"

#include <QFile>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace velmor::dispatch {

namespace {

std::atomic<int> liveSources{0};

bool readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

FileSource::EventSet eventsOf(uint32_t mask)
{
    FileSource::EventSet set = 0;
    if (mask & IN_MODIFY) set |= FileSource::write;
    if (mask & IN_MOVE_SELF) set |= FileSource::rename;
    // The watch ends with the file (IN_IGNORED follows IN_DELETE_SELF, and comes alone when the
    // file system goes): either way the file is gone for this source.
    if (mask & (IN_DELETE_SELF | IN_IGNORED)) set |= FileSource::deleted;
    return set;
}

} // namespace

struct FileSource::State {
    int fd = -1;
    EventSet mask = 0;
    Queue queue;
    Handler handler;

    std::mutex mutex;
    std::condition_variable cv;
    bool cancelled = false;
    bool scheduled = false; // a drain is queued and has not run yet

    // Real time: the waiting thread and the descriptor that wakes it for cancel.
    std::thread waiter;
    int wakeFd = -1;
    // Virtual time: the poller's token.
    int pollerToken = 0;

    // Posts one drain unless one is queued already; true when it posted.
    bool schedule(const std::shared_ptr<State>& self)
    {
        {
            std::lock_guard lock(mutex);
            if (cancelled || scheduled) return false;
            scheduled = true;
        }
        queue.async([weak = std::weak_ptr<State>(self)] {
            if (auto s = weak.lock()) s->drain();
        });
        return true;
    }

    // Virtual time: posts a drain when notices wait.
    bool pollReady(const std::shared_ptr<State>& self)
    {
        {
            std::lock_guard lock(mutex);
            if (cancelled || scheduled || !readable(fd)) return false;
        }
        return schedule(self);
    }

    // On the queue: reads every pending notice and hands the set to the handler. Reads happen under
    // the lock and only before cancel, which closes the descriptor afterwards.
    void drain()
    {
        EventSet events = 0;
        Handler run;
        {
            std::lock_guard lock(mutex);
            scheduled = false;
            if (cancelled) return;
            alignas(inotify_event) char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                for (ssize_t at = 0; at < n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                    events |= eventsOf(e->mask);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
            run = handler;
        }
        cv.notify_all();
        events &= mask;
        if (events && run) run(events);
    }

    void waitLoop(const std::shared_ptr<State>& self)
    {
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) return;
            if (!(fds[0].revents & POLLIN)) continue;
            schedule(self);
            // The descriptor stays readable until the drain has read it.
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return cancelled || !scheduled; });
            if (cancelled) return;
        }
    }
};

std::unique_ptr<FileSource> FileSource::open(const QString& path, EventSet mask, Queue queue, Handler handler)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::inotify_add_watch(fd, QFile::encodeName(path).constData(), IN_MODIFY | IN_MOVE_SELF | IN_DELETE_SELF) < 0) {
        ::close(fd);
        return nullptr;
    }
    auto state = std::make_shared<State>();
    state->fd = fd;
    state->mask = mask;
    state->queue = std::move(queue);
    state->handler = std::move(handler);

    if (VirtualTimeEnvironment::current()) {
        state->pollerToken = external::addPoller([weak = std::weak_ptr<State>(state)] {
            auto s = weak.lock();
            return s && s->pollReady(s);
        });
    } else {
        state->wakeFd = ::eventfd(0, EFD_CLOEXEC);
        state->waiter = std::thread([state] { state->waitLoop(state); });
    }
    ++liveSources;
    return std::unique_ptr<FileSource>(new FileSource(path, std::move(state)));
}

FileSource::FileSource(QString path, std::shared_ptr<State> state) : watchedPath(std::move(path)), state(std::move(state)) {}

FileSource::~FileSource() { cancel(); }

void FileSource::cancel()
{
    if (!state) return;
    {
        std::lock_guard lock(state->mutex);
        state->cancelled = true;
    }
    state->cv.notify_all();
    if (state->pollerToken) external::removePoller(state->pollerToken);
    if (state->waiter.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(state->wakeFd, &one, sizeof one);
        if (state->waiter.get_id() == std::this_thread::get_id()) state->waiter.detach();
        else state->waiter.join();
    }
    if (state->wakeFd >= 0) ::close(state->wakeFd);
    ::close(state->fd);
    // A drain still queued finds the source cancelled and reads nothing of the closed descriptor.
    state->fd = -1;
    --liveSources;
    state.reset();
}

int FileSource::liveCount() { return liveSources.load(); }

} // namespace velmor::dispatch
