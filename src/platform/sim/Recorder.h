#pragma once
#include "platform/sim/CallRecord.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace velmor::sim {

// The ordered log of what the system asked the platform to do: writes, actions, registrations,
// requests, prompts; reads only while tracing reads. Any thread; listeners are called on the calling
// thread, outside the recorder's lock. Tests query it with small matchers so an assertion states
// what the system did to the desktop.
class Recorder {
public:
    // Whether a call of this kind is recorded now (callers skip building arguments otherwise).
    bool wants(bool read, const QString& service, const QString& call) const;
    void setTraceReads(bool on);
    // Traces only these reads ("service.call"), so a test counting one kind of read is not slowed
    // by recording the hundreds of thousands of element probes a background sweep makes.
    void traceReadsOf(const QStringList& calls);
    bool tracesReads() const { return traceReads.load(); }

    // Off: entries go to the listeners only. A resident app nobody inspects keeps none, or its log
    // of registrations and writes would grow for as long as it runs.
    void setKeepsEntries(bool on);

    void record(CallRecord entry);
    void clear();

    std::vector<CallRecord> calls(const QString& service = {}, const QString& call = {}) const;
    int count(const QString& service, const QString& call) const;
    // Accessibility writes and actions (setAttribute, performAction) on one window.
    std::vector<CallRecord> axWrites(uint32_t wid) const;
    QStringList urlsOpened() const;
    // The queues a call was made from, in order.
    QStringList queuesOf(const QString& service, const QString& call) const;

    using Listener = std::function<void(const CallRecord&)>;
    int addListener(Listener listener);
    void removeListener(int token);

private:
    mutable std::mutex mutex;
    std::vector<CallRecord> entries;
    std::map<int, Listener> listeners;
    int nextToken = 1;
    std::atomic<bool> traceReads{false};
    QStringList tracedReads; // empty: every read (under mutex)
    bool keepsEntries = true; // under mutex
};

} // namespace velmor::sim
