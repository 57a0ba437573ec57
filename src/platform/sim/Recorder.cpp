/*
 * Stores call entries in the order they arrive and passes them on to listeners. wants is the
 * question to ask before building an entry; record itself does not filter by it, so the caller
 * must ask first. The narrower queries work on the copy made by calls, which takes the lock, so
 * they must not hold it themselves.
 */
#include "platform/sim/Recorder.h"

namespace velmor::sim {

QString CallRecord::debugString() const
{
    // The time goes in first and the five texts in a single arg call, so a text holding something
    // like %3 is not taken for a placeholder.
    return QStringLiteral("t=%1 [%2] %3.%4 %5 -> %6")
        .arg(time, 0, 'f', 3)
        .arg(queue, service, call, platform::Value(args).debugString(), result.debugString());
}

bool Recorder::wants(bool read, const QString& service, const QString& call) const
{
    if (!read) return true;
    // The atomic flag spares the lock while read tracing is off.
    if (!traceReads.load()) return false;
    std::lock_guard lock(mutex);
    return tracedReads.isEmpty() || tracedReads.contains(service + u'.' + call);
}

void Recorder::setTraceReads(bool on)
{
    std::lock_guard lock(mutex);
    // Drops an earlier list, so turning tracing on here covers every read.
    tracedReads.clear();
    traceReads.store(on);
}

void Recorder::traceReadsOf(const QStringList& calls)
{
    std::lock_guard lock(mutex);
    tracedReads = calls;
    traceReads.store(!calls.isEmpty());
}

void Recorder::setKeepsEntries(bool on)
{
    std::lock_guard lock(mutex);
    keepsEntries = on;
    if (!on) entries.clear();
}

void Recorder::record(CallRecord entry)
{
    std::map<int, Listener> copy;
    {
        std::lock_guard lock(mutex);
        if (keepsEntries) entries.push_back(entry);
        // Called from a copy after unlocking, listeners may use the recorder, even remove
        // themselves. One removed meanwhile by another thread can still get this entry.
        copy = listeners;
    }
    for (auto& [token, listener] : copy) listener(entry);
}

void Recorder::clear()
{
    std::lock_guard lock(mutex);
    entries.clear();
}

std::vector<CallRecord> Recorder::calls(const QString& service, const QString& call) const
{
    std::lock_guard lock(mutex);
    std::vector<CallRecord> out;
    for (const CallRecord& e : entries)
        if ((service.isEmpty() || e.service == service) && (call.isEmpty() || e.call == call)) out.push_back(e);
    return out;
}

int Recorder::count(const QString& service, const QString& call) const
{
    return static_cast<int>(calls(service, call).size());
}

std::vector<CallRecord> Recorder::axWrites(uint32_t wid) const
{
    std::vector<CallRecord> out;
    for (const CallRecord& e : calls(QStringLiteral("ax"))) {
        if (e.call != QLatin1String("setAttribute") && e.call != QLatin1String("performAction")) continue;
        if (e.arg(QStringLiteral("wid")).asUInt32() == wid) out.push_back(e);
    }
    return out;
}

QStringList Recorder::urlsOpened() const
{
    // An entry without a url text adds an empty string, so positions match those of the openURL
    // calls.
    QStringList out;
    for (const CallRecord& e : calls(QStringLiteral("workspace"), QStringLiteral("openURL")))
        out << e.arg(QStringLiteral("url")).asString().value_or(QString());
    return out;
}

QStringList Recorder::queuesOf(const QString& service, const QString& call) const
{
    QStringList out;
    for (const CallRecord& e : calls(service, call)) out << e.queue;
    return out;
}

int Recorder::addListener(Listener listener)
{
    std::lock_guard lock(mutex);
    const int token = nextToken++;
    listeners.emplace(token, std::move(listener));
    return token;
}

void Recorder::removeListener(int token)
{
    std::lock_guard lock(mutex);
    listeners.erase(token);
}

} // namespace velmor::sim
