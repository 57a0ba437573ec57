/*
 * Forwards the public queue, clock and sleep calls to whichever executor is installed, and handles
 * what does not depend on the executor: empty queue handles, inline syncs, work item cancellation
 * and diagnostics. Installed executors form a stack whose top is mirrored in an atomic pointer, so
 * lookups take no lock. An executor has to be installed before the free functions that reach for
 * one are used, otherwise the process aborts. Queue calls go to the queue's own implementation,
 * while ExecutionContext tells which queues the calling code is running on.
 */
#include "platform/dispatch/Dispatch.h"

#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/QueueImpl.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace velmor::dispatch {

// Executor slot

namespace {

std::mutex& installMutex()
{
    static std::mutex m;
    return m;
}

std::vector<Executor*>& installStack()
{
    static std::vector<Executor*> stack;
    return stack;
}

std::atomic<Executor*> gInstalled{nullptr};

void reportInvalidQueue(const char* call, const Origin& origin)
{
    std::fprintf(stderr, "velmor dispatch: %s on an empty Queue handle at %s; ignored\n", call,
                 qPrintable(describeOrigin(origin)));
}

} // namespace

Executor& Executor::current()
{
    Executor* e = gInstalled.load(std::memory_order_acquire);
    if (!e) {
        std::fprintf(stderr,
                     "velmor dispatch: no executor is installed. The application creates a "
                     "dispatch::RealExecutor right after its QApplication; a test declares a "
                     "dispatch::VirtualTimeEnvironment first in its fixture.\n");
        std::fflush(stderr);
        // The function returns a reference, so there is no value it could give back without an
        // executor.
        std::abort();
    }
    return *e;
}

Executor* Executor::installed()
{
    return gInstalled.load(std::memory_order_acquire);
}

void Executor::install(Executor* executor)
{
    std::lock_guard lock(installMutex());
    installStack().push_back(executor);
    gInstalled.store(executor, std::memory_order_release);
}

void Executor::uninstall(Executor* executor)
{
    std::lock_guard lock(installMutex());
    auto& stack = installStack();
    std::erase(stack, executor);
    // Falls back to the executor installed before. With A then B installed, removing B makes A
    // current again, while removing A first leaves B current.
    gInstalled.store(stack.empty() ? nullptr : stack.back(), std::memory_order_release);
}

QString qosName(QoS qos)
{
    switch (qos) {
    case QoS::userInteractive: return QStringLiteral("userInteractive");
    case QoS::userInitiated: return QStringLiteral("userInitiated");
    case QoS::defaultQoS: return QStringLiteral("default");
    case QoS::utility: return QStringLiteral("utility");
    case QoS::background: return QStringLiteral("background");
    }
    // Reached for a value outside the enumerators. The switch has no default label, so a compiler
    // can warn when a new enumerator is not handled.
    return QStringLiteral("default");
}

void reportEscapedException(const QString& queueLabel, const Origin& origin)
{
    std::fprintf(stderr, "velmor dispatch: a job of \"%s\" posted at %s let an exception escape\n",
                 qPrintable(queueLabel), qPrintable(describeOrigin(origin)));
    std::fflush(stderr);
    std::abort();
}

QString describeOrigin(const Origin& origin)
{
    QString file = QString::fromUtf8(origin.file_name());
    const int slash = file.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        file = file.mid(slash + 1);
    if (file.isEmpty())
        return QStringLiteral("?");
    return file + QLatin1Char(':') + QString::number(origin.line());
}

// WorkItem

WorkItem::WorkItem(Closure fn) : fn(std::move(fn)) {}

void WorkItem::cancel()
{
    cancelled.store(true, std::memory_order_release);
}

bool WorkItem::isCancelled() const
{
    return cancelled.load(std::memory_order_acquire);
}

void WorkItem::perform()
{
    // The flag is read once, just before the call, so a cancel() that comes later has no effect on
    // this run. An empty closure is skipped because calling an empty std::function throws.
    if (!isCancelled() && fn)
        fn();
}

// Queue

void Queue::async(Closure fn, Origin origin) const
{
    if (!impl)
        return reportInvalidQueue("async", origin);
    // A Job carries either a closure or a work item; the other one stays empty.
    impl->enqueue(0, Job{std::move(fn), nullptr, origin});
}

void Queue::async(const WorkItemPtr& item, Origin origin) const
{
    if (!impl)
        return reportInvalidQueue("async", origin);
    impl->enqueue(0, Job{{}, item, origin});
}

WorkItemPtr Queue::asyncAfter(Seconds delay, Closure fn, Origin origin) const
{
    // On an empty handle the item is still returned, so the caller can cancel it without a null
    // check, though it will never run.
    auto item = WorkItem::create(std::move(fn));
    asyncAfter(delay, item, origin);
    return item;
}

void Queue::asyncAfter(Seconds delay, const WorkItemPtr& item, Origin origin) const
{
    if (!impl)
        return reportInvalidQueue("asyncAfter", origin);
    impl->enqueue(delay, Job{{}, item, origin});
}

void Queue::sync(const Closure& fn, Origin origin) const
{
    if (!impl) {
        reportInvalidQueue("sync", origin);
        // fn runs even without a queue, because syncResult() dereferences the result that fn
        // stores.
        fn();
        return;
    }
    // Looks at the whole chain of queues, not just the innermost. In a sync from A to B and back
    // to A, the inner call runs inline here instead of waiting for A, which is itself waiting.
    if (ExecutionContext::contains(impl.get())) {
        fn();
        return;
    }
    if (impl->kind == QueueKind::global) {
        // A concurrent queue has nothing to wait for: run here, as one of its jobs.
        ExecutionContext::Push push(impl.get());
        fn();
        return;
    }
    impl->syncOnto(fn, origin);
}

bool Queue::isCurrent() const
{
    return impl && ExecutionContext::contains(impl.get());
}

bool Queue::isMain() const
{
    return impl && impl->kind == QueueKind::main;
}

QString Queue::label() const
{
    return impl ? impl->label : QString();
}

QoS Queue::qos() const
{
    return impl ? impl->qos : QoS::defaultQoS;
}

// Free functions

Queue main()
{
    return Executor::current().mainQueue();
}

Queue queue(const QString& label, QoS qos)
{
    return Executor::current().makeQueue(label, qos);
}

Queue global(QoS qos)
{
    return Executor::current().globalQueue(qos);
}

bool isMainThread()
{
    // Searches the whole chain, so code in a sync from main onto a serial queue still counts as
    // main, whereas currentQueueLabel() names the serial queue there.
    for (const QueueImpl* q : ExecutionContext::chain()) {
        if (q->kind == QueueKind::main)
            return true;
    }
    return false;
}

QString currentQueueLabel()
{
    const QueueImpl* q = ExecutionContext::innermost();
    return q ? q->label : QString();
}

Seconds uptime()
{
    return Executor::current().uptime();
}

Seconds now()
{
    return Executor::current().now();
}

void sleep(Seconds d, Origin origin)
{
    static std::atomic<bool> warned{false};
    // The thread test comes first, so sleeps on workers do not use up the single warning. The call
    // still sleeps after warning.
    if (isMainThread() && !warned.exchange(true)) {
        std::fprintf(stderr, "velmor dispatch: sleep() on main at %s blocks the event loop; sleep belongs on a worker\n",
                     qPrintable(describeOrigin(origin)));
    }
    Executor::current().sleep(d, origin);
}

void consume(Seconds d, Origin origin)
{
    Executor::current().consume(d, origin);
}

void onNextIdle(Closure fn)
{
    Executor::current().onNextIdle(std::move(fn));
}

LiveCounts liveCounts()
{
    const auto& c = *Executor::current().counts;
    // The two counters are loaded one after the other, so they are not a joint snapshot if timers
    // start or stop meanwhile.
    return LiveCounts{c.timers.load(), c.displayLinks.load()};
}

} // namespace velmor::dispatch
