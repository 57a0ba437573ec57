#pragma once
// The queues the calling code runs on, per OS thread, innermost last: the queue of the running job,
// preceded by every queue whose sync led to it. Queue::isCurrent(), isMainThread() and
// currentQueueLabel() read it. The thread that installs an executor starts with [main].

#include <vector>

namespace velmor::dispatch {

class QueueImpl;

class ExecutionContext {
public:
    using Chain = std::vector<const QueueImpl*>;

    static const Chain& chain();
    static bool contains(const QueueImpl* queue);
    static const QueueImpl* innermost();

    // Replaces the chain for a scope: a job starts with only its own queue; a sync onto main starts
    // with the caller's chain and main.
    class Scope {
    public:
        explicit Scope(Chain replacement);
        explicit Scope(const QueueImpl* only);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Chain saved;
        bool unchanged = false;
    };

    // Appends one queue for a scope: a sync onto a serial or global queue runs on the caller's thread.
    class Push {
    public:
        explicit Push(const QueueImpl* queue);
        ~Push();
        Push(const Push&) = delete;
        Push& operator=(const Push&) = delete;
    };
};

} // namespace velmor::dispatch
