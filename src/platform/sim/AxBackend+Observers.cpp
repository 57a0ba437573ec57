/*
 * Simulates accessibility observers, from creation and per-element registration to the delivery of
 * posted events to their callbacks. The backend keeps weak pointers, so its list does not prolong
 * an observer's life. An event passes through post, which picks the matching observers and queues
 * one task for each on the main dispatch queue, where registration and run-loop state are checked
 * again before the callback runs. observersMutex guards the list and each observer's own mutex
 * guards its registrations; where both are held, the list's is taken first.
 */
#include "platform/sim/AxBackend.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/sim/Desktop.h"

#include <map>

namespace velmor::sim {

using platform::Value;
using platform::ValueDict;
using namespace ax;

struct AxBackend::SimObserver : ObserverHandle {
    SimObserver(int32_t pid, ObserverCallback cb) : ObserverHandle(pid), callback(std::move(cb)) {}
    // Const, so the delivery task can call it without holding the mutex.
    const ObserverCallback callback;

    std::mutex mutex; // guards the fields below
    // Read at delivery, not at posting: an event queued before addToMainRunLoop still arrives if
    // the flag is set by the time its task runs.
    bool inRunLoop = false;
    // The pid is left out of the key because addNotification rejects elements of another process.
    std::map<std::pair<uint64_t, QString>, void*> registrations; // (element id, notification) → refcon
};

// Matches by address, which recovers the SimObserver without a downcast. A null or foreign handle
// gives nullptr. The returned pointer keeps the observer alive while the caller uses it.
std::shared_ptr<AxBackend::SimObserver> AxBackend::observerOf(const Observer& observer) const
{
    std::lock_guard lock(observersMutex);
    for (const auto& weak : observers) {
        auto live = weak.lock();
        if (live && live.get() == observer.get()) return live;
    }
    return nullptr;
}

ObserverResult AxBackend::createObserver(int32_t pid, ObserverCallback callback)
{
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("createObserver"), {}, pid, std::nullopt, false};
    // Wrapped in a lambda so that early returns still reach desktop.finish with their status.
    ObserverResult r = [&]() -> ObserverResult {
        if (auto answer = desktop.enter(call))
            return {answer->kind == FaultAnswer::Kind::status ? answer->status : kAXErrorFailure, {}};
        const auto [trusted, live] =
            desktop.withWorld([&](const World& w) { return std::pair{w.trusted, w.liveApp(pid) != nullptr}; });
        // Trust comes first: an untrusted caller with a dead pid gets kAXErrorAPIDisabled, not
        // kAXErrorIllegalArgument.
        if (!trusted) return {kAXErrorAPIDisabled, {}};
        if (!live || !callback) return {kAXErrorIllegalArgument, {}};
        auto observer = std::make_shared<SimObserver>(pid, std::move(callback));
        {
            std::lock_guard lock(observersMutex);
            std::erase_if(observers, [](const auto& weak) { return weak.expired(); });
            observers.push_back(observer);
        }
        return {kAXErrorSuccess, Observer(observer)};
    }();
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("pid"), Value(pid)}}; }, Value(r.status));
    return r;
}

Status AxBackend::addNotification(const Observer& observer, const Element& element, const QString& notification,
                                  void* refcon)
{
    const uint32_t wid = widOf(element);
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("addNotification"), notification, element.pid(),
                             wid ? std::optional<uint32_t>(wid) : std::nullopt, false};
    return desktop.write(
        call,
        [&] {
            // The observer is checked before the gate, so an unknown one fails without being
            // charged for a hung app.
            auto sim = observerOf(observer);
            if (!sim) return kAXErrorInvalidUIElementObserver;
            if (Status s = gate(element)) return s;
            if (element.pid() != sim->pid) return kAXErrorIllegalArgument;
            const Status answers = desktop.withWorld([&](const World& w) {
                if (!w.liveApp(element.pid())) return kAXErrorCannotComplete;
                // The application element has no entry in the window list, so it is accepted
                // before the search.
                if (element.elementId() == kAppElementId) return kAXErrorSuccess;
                // Matches window elements by their own id; a close button's id is not compared
                // here and ends as kAXErrorInvalidUIElement.
                for (const Window& x : w.windows)
                    if (x.pid == element.pid() && !x.closed && x.elementId == element.elementId() &&
                        x.element != ElementKind::none)
                        return w.elementAnswers(x) ? kAXErrorSuccess : kAXErrorInvalidUIElement;
                return kAXErrorInvalidUIElement;
            });
            if (answers) return answers;
            std::lock_guard lock(sim->mutex);
            // emplace leaves an existing entry alone, so a second registration fails and the first
            // refcon stays in use.
            auto [it, inserted] = sim->registrations.emplace(std::pair{element.elementId(), notification}, refcon);
            return inserted ? kAXErrorSuccess : kAXErrorNotificationAlreadyRegistered;
        },
        [&] {
            ValueDict d{{QStringLiteral("pid"), Value(element.pid())}, {QStringLiteral("notification"), Value(notification)}};
            if (wid) d.emplace(QStringLiteral("wid"), Value(wid));
            return d;
        });
}

Status AxBackend::removeNotification(const Observer& observer, const Element& element, const QString& notification)
{
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("removeNotification"), notification, element.pid(),
                             std::nullopt, false};
    return desktop.write(
        call,
        [&] {
            // Neither gate nor the world is consulted here, so a registration can be erased after
            // its window has closed or its app has ended.
            auto sim = observerOf(observer);
            if (!sim) return kAXErrorInvalidUIElementObserver;
            std::lock_guard lock(sim->mutex);
            return sim->registrations.erase({element.elementId(), notification}) ? kAXErrorSuccess
                                                                                  : kAXErrorNotificationNotRegistered;
        },
        [&] {
            return ValueDict{{QStringLiteral("pid"), Value(element.pid())},
                             {QStringLiteral("element"), Value(element.elementId())},
                             {QStringLiteral("notification"), Value(notification)}};
        });
}

void AxBackend::addToMainRunLoop(const Observer& observer)
{
    if (auto sim = observerOf(observer)) {
        std::lock_guard lock(sim->mutex);
        sim->inRunLoop = true;
    }
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("addToMainRunLoop"), {}, observer.pid(), std::nullopt, false};
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("pid"), Value(observer.pid())}}; }, Value());
}

// Tasks already queued see the cleared flag when they run and drop their event.
void AxBackend::removeFromMainRunLoop(const Observer& observer)
{
    if (auto sim = observerOf(observer)) {
        std::lock_guard lock(sim->mutex);
        sim->inRunLoop = false;
    }
    const Desktop::Call call{QStringLiteral("ax"), QStringLiteral("removeFromMainRunLoop"), {}, observer.pid(),
                             std::nullopt, false};
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("pid"), Value(observer.pid())}}; }, Value());
}

void AxBackend::post(const AxEvent& event)
{
    std::vector<std::weak_ptr<SimObserver>> targets;
    {
        std::lock_guard lock(observersMutex);
        std::erase_if(observers, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : observers) {
            auto live = weak.lock();
            if (!live || live->pid != event.pid) continue;
            // Nested inside observersMutex; taking the two in the opposite order elsewhere could
            // deadlock.
            std::lock_guard observerLock(live->mutex);
            if (live->registrations.count({event.targetElementId, event.name})) targets.push_back(weak);
        }
    }
    for (auto& weak : targets) {
        // Captures a weak pointer and a copy of the event, so a queued task neither keeps the
        // observer alive nor depends on the caller's event.
        dispatch::main().async([weak, event] {
            auto observer = weak.lock();
            if (!observer) return;
            void* refcon = nullptr;
            {
                std::lock_guard lock(observer->mutex);
                auto it = observer->registrations.find({event.targetElementId, event.name});
                if (!observer->inRunLoop || it == observer->registrations.end()) return;
                // Copied out so the callback runs unlocked and may itself add or remove
                // notifications on this observer without deadlocking.
                refcon = it->second;
            }
            // Registration is matched on the target element, but the callback receives the subject
            // element, which may differ.
            observer->callback(Observer(observer), makeElement(event.pid, event.subjectElementId), event.name, refcon);
        });
    }
}

// Counts without pruning, so expired entries may remain in the list.
int AxBackend::liveObserverCount() const
{
    std::lock_guard lock(observersMutex);
    return static_cast<int>(std::count_if(observers.begin(), observers.end(), [](const auto& w) { return !w.expired(); }));
}

} // namespace velmor::sim
