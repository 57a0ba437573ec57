// What is pending and what every logical thread is doing: the counts tests assert on and the dumps
// that failure and deadlock messages print.

#include "platform/dispatch/VirtualScheduler.h"

#include <algorithm>

namespace velmor::dispatch {

namespace {

// A dump lists at most this many entries for a queue. With seven pending, the heading says 7, five
// lines follow, and then an ellipsis.
constexpr int kEntriesListed = 5;

// Dead entries are removed only once they reach the top of a heap, so others may still lie deeper.
// Skipping them here keeps counts and dumps to work that can still run. The caller holds the
// mutex.
template <class F>
void forEachLive(const TimedHeap<VirtualEntry>& heap, F&& f)
{
    heap.forEach([&](const VirtualEntry& entry) {
        if (!entry.isDead())
            f(entry);
    });
}

} // namespace

std::size_t VirtualScheduler::pendingTaskCount() const
{
    Lock lock(mutex);
    std::size_t count = 0;
    auto add = [&](const VirtualEntry&) { ++count; };
    forEachLive(mainImpl->heap, add);
    for (const auto& q : serialQueues)
        forEachLive(q->heap, add);
    // The global queues share this one heap, so it is added once and not per queue.
    forEachLive(globalHeap, add);
    count += idleCallbacks.size();
    for (const auto& [blockSeq, thread] : blocked) {
        // A blocked job counts when it can go on by itself, being ready or having a time-out. One
        // that waits purely for a condition has nothing scheduled. Main is left out because it is
        // the test's own code, not pending work.
        if (thread != &mainThread && (thread->readyKey || thread->wait->deadline))
            ++count;
    }
    return count;
}

std::optional<Seconds> VirtualScheduler::nextTaskDelay() const
{
    Lock lock(mutex);
    const Nanos t = clockNow();
    std::optional<Nanos> next;
    auto consider = [&](Nanos due) {
        // Overdue work counts as due now, which keeps the result from going negative: with the
        // clock at 2 s and entries due at 1.5 s and 5 s, the first is raised to 2 s and the delay
        // is 0.
        due = std::max(due, t);
        if (!next || due < *next)
            next = due;
    };
    auto add = [&](const VirtualEntry& e) { consider(e.due); };
    forEachLive(mainImpl->heap, add);
    for (const auto& q : serialQueues)
        forEachLive(q->heap, add);
    forEachLive(globalHeap, add);
    if (!idleCallbacks.empty())
        consider(t);
    for (const auto& [blockSeq, thread] : blocked) {
        if (thread == &mainThread)
            continue;
        // A ready thread goes on at the present time even if its time-out lies further ahead, so
        // readiness is looked at first.
        if (thread->readyKey)
            consider(t);
        else if (thread->wait->deadline)
            consider(*thread->wait->deadline);
    }
    if (!next)
        return std::nullopt;
    return static_cast<Seconds>(*next - t) / 1e9;
}

QString VirtualScheduler::describePending() const
{
    Lock lock(mutex);
    // The mutex is taken here and not in describeLocked, because reportDeadlock calls that with
    // the mutex already held.
    return describeLocked();
}

// Six decimals show microseconds: 280000000 ns prints as t=0.280000 s.
QString VirtualScheduler::describeTime(Nanos t) const
{
    return QStringLiteral("t=%1 s").arg(static_cast<double>(t) / 1e9, 0, 'f', 6);
}

QString VirtualScheduler::describeThread(const LogicalThread& t) const
{
    QString job;
    if (t.hasJob)
        job = QStringLiteral("job of \"%1\" posted at %2").arg(t.jobQueue, describeOrigin(t.jobOrigin));
    else if (t.kind == LogicalThread::Kind::main)
        job = QStringLiteral("test code");

    // Idle and running threads are complete in one phrase; just the blocked ones go on to the
    // wait, its time-out and readiness.
    switch (t.state) {
    case LogicalThread::State::idle:
        return t.name + QStringLiteral(": idle");
    case LogicalThread::State::running:
        return t.name + QStringLiteral(": running ") + job;
    case LogicalThread::State::blocked:
        break;
    }
    QString line = t.name + QStringLiteral(": ") + job + QStringLiteral(" waits for ");
    line += t.wait ? t.wait->what : QStringLiteral("?");
    if (t.wait && t.wait->deadline)
        line += QStringLiteral(", time-out at ") + describeTime(*t.wait->deadline);
    if (t.readyKey)
        line += QStringLiteral(" [ready to continue]");
    return line;
}

QString VirtualScheduler::describeLocked() const
{
    QStringList lines;
    lines << QStringLiteral("Virtual clock at %1").arg(describeTime(clockNow()));
    lines << QStringLiteral("Logical threads:");
    lines << QStringLiteral("  ") + describeThread(mainThread);
    for (const auto& t : serialThreads)
        lines << QStringLiteral("  ") + describeThread(*t);
    for (const auto& t : poolThreads)
        lines << QStringLiteral("  ") + describeThread(*t);

    auto describeHeap = [&](const QString& label, const TimedHeap<VirtualEntry>& heap, const QString& note) {
        std::vector<const VirtualEntry*> live;
        // Pointers are enough, since entries do not move within the heap and the held mutex keeps
        // them from being popped.
        forEachLive(heap, [&](const VirtualEntry& e) { live.push_back(&e); });
        // An idle queue is left out unless it has a note: one that is held or running a job
        // matters in a deadlock even with nothing queued.
        if (live.empty() && note.isEmpty())
            return;
        // forEach gives heap storage order. Sorting by due time and then sequence number shows the
        // entries in the order the queue would take them.
        std::sort(live.begin(), live.end(), [](const VirtualEntry* a, const VirtualEntry* b) {
            return a->due != b->due ? a->due < b->due : a->seq < b->seq;
        });
        lines << QStringLiteral("  \"%1\": %2 pending%3").arg(label).arg(live.size()).arg(note);
        for (int i = 0; i < static_cast<int>(live.size()) && i < kEntriesListed; ++i) {
            const VirtualEntry& e = *live[static_cast<std::size_t>(i)];
            // An entry with a barrier carries no closure; it marks the place of a thread waiting
            // to enter the queue.
            const QString what = e.barrier ? QStringLiteral("sync from %1").arg(e.barrier->requester->name)
                                           : QStringLiteral("job");
            lines << QStringLiteral("    %1 due at %2, posted at %3")
                         .arg(what, describeTime(e.due), describeOrigin(e.job.origin));
        }
        if (live.size() > static_cast<std::size_t>(kEntriesListed))
            lines << QStringLiteral("    ...");
    };

    lines << QStringLiteral("Queues:");
    describeHeap(mainImpl->label, mainImpl->heap, QString());
    for (const auto& q : serialQueues) {
        QString note;
        if (q->heldBy)
            note = QStringLiteral("; held by a sync from ") + q->heldBy->name;
        else if (q->runningOn)
            note = QStringLiteral("; a job is running");
        describeHeap(q->label, q->heap, note);
    }
    describeHeap(QStringLiteral("global"), globalHeap, QString());
    if (!idleCallbacks.empty())
        lines << QStringLiteral("  %1 idle callback(s) on main").arg(idleCallbacks.size());
    return lines.join(QLatin1Char('\n'));
}

} // namespace velmor::dispatch
