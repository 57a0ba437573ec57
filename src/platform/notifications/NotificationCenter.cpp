/*
 * Delivers a posted notification first to the taps, then to the observers whose name and sender
 * filters match, directly or through the observer's queue. A centre's lists are guarded by one
 * mutex, held while they are read or changed but not while a handler runs. Removing an observer
 * and destroying the centre both clear an alive flag shared with deliveries still pending. Two
 * atomic pointers choose the centres that callers get, with a process-wide one behind each.
 */
#include "platform/notifications/NotificationCenter.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace velmor::notifications {

struct Center::State {
    struct Observer {
        int token = 0;
        QString name;
        const void* sender = nullptr;
        std::optional<dispatch::Queue> queue;
        std::shared_ptr<const Handler> handler;
        // Cleared on removal; deliveries already copied or queued check it before calling.
        std::shared_ptr<std::atomic<bool>> alive;
    };

    std::mutex mutex;
    std::vector<Observer> observers; // in registration order
    std::map<int, std::shared_ptr<const Handler>> taps;
    int nextToken = 1;
};

Center::Center() : state(std::make_shared<State>()) {}

Center::~Center()
{
    std::lock_guard lock(state->mutex);
    for (auto& observer : state->observers) observer.alive->store(false);
}

void Center::post(const QString& name, platform::Value object, platform::ValueDict userInfo, const void* sender)
{
    post(Notification{name, std::move(object), std::move(userInfo), sender});
}

void Center::post(const Notification& n)
{
    // Both lists are copied under the lock and called after it is released: the mutex is not
    // recursive, so a handler that posts, adds or removes would otherwise deadlock. An observer
    // added by a handler misses this notification, and the shared handler outlives its own removal
    // while it runs.
    std::vector<std::shared_ptr<const Handler>> taps;
    std::vector<State::Observer> matching;
    {
        std::lock_guard lock(state->mutex);
        for (const auto& [token, tap] : state->taps) taps.push_back(tap);
        for (const auto& observer : state->observers) {
            if (!observer.name.isEmpty() && observer.name != n.name) continue;
            if (observer.sender && observer.sender != n.sender) continue;
            matching.push_back(observer);
        }
    }
    for (const auto& tap : taps) (*tap)(n);
    for (const auto& observer : matching) {
        if (observer.queue) {
            // The block holds copies and no reference to the centre, so it may run after the
            // centre is gone; it then finds alive false and does nothing.
            observer.queue->async([alive = observer.alive, handler = observer.handler, n] {
                if (alive->load()) (*handler)(n);
            });
        } else if (observer.alive->load()) {
            (*observer.handler)(n);
        }
    }
}

int Center::addObserver(const QString& name, Handler handler, std::optional<dispatch::Queue> queue, const void* sender)
{
    std::lock_guard lock(state->mutex);
    // Observers and taps draw on one counter from 1, so a token given to removeTap() cannot hit an
    // observer.
    const int token = state->nextToken++;
    state->observers.push_back(State::Observer{token, name, sender, std::move(queue),
                                               std::make_shared<const Handler>(std::move(handler)),
                                               std::make_shared<std::atomic<bool>>(true)});
    return token;
}

void Center::removeObserver(int token)
{
    std::lock_guard lock(state->mutex);
    auto& observers = state->observers;
    for (auto it = observers.begin(); it != observers.end(); ++it) {
        if (it->token != token) continue;
        it->alive->store(false);
        observers.erase(it);
        return;
    }
}

int Center::addTap(Handler handler)
{
    std::lock_guard lock(state->mutex);
    const int token = state->nextToken++;
    state->taps.emplace(token, std::make_shared<const Handler>(std::move(handler)));
    return token;
}

void Center::removeTap(int token)
{
    std::lock_guard lock(state->mutex);
    state->taps.erase(token);
}

namespace {
std::atomic<Center*> installedDefault{nullptr};
std::atomic<Center*> installedWorkspace{nullptr};
} // namespace

Center& defaultCenter()
{
    static Center fallback;
    Center* center = installedDefault.load(std::memory_order_acquire);
    return center ? *center : fallback;
}

Center& workspaceCenter()
{
    static Center fallback;
    Center* center = installedWorkspace.load(std::memory_order_acquire);
    return center ? *center : fallback;
}

void install(Center* defaultCentre, Center* workspaceCentre)
{
    // These release stores pair with the acquire loads above, so a thread that reads a new pointer
    // also sees the centre fully built.
    installedDefault.store(defaultCentre, std::memory_order_release);
    installedWorkspace.store(workspaceCentre, std::memory_order_release);
}

std::pair<Center*, Center*> installedCenters()
{
    return {installedDefault.load(std::memory_order_acquire), installedWorkspace.load(std::memory_order_acquire)};
}

} // namespace velmor::notifications
