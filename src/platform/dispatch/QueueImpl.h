#pragma once
// What a Queue handle points at. Each executor derives its own; the handle only forwards.

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Job.h"

#include <QString>

namespace velmor::dispatch {

enum class QueueKind { main, serial, global };

class QueueImpl {
public:
    QueueImpl(QString label, QoS qos, QueueKind kind) : label(std::move(label)), qos(qos), kind(kind) {}
    virtual ~QueueImpl() = default;
    QueueImpl(const QueueImpl&) = delete;
    QueueImpl& operator=(const QueueImpl&) = delete;

    // Queues the job to start after `delay` seconds (<= 0: as soon as the queue allows). Any thread.
    virtual void enqueue(Seconds delay, Job job) = 0;
    // Runs fn as work of this queue and returns when it is done. Never called when the caller
    // already runs on this queue, nor for global queues (Queue::sync handles those inline).
    virtual void syncOnto(const Closure& fn, Origin origin) = 0;

    const QString label;
    const QoS qos;
    const QueueKind kind;
};

} // namespace velmor::dispatch
