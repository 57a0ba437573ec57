#pragma once
// One stream of named events with their fields that a single watcher at a time may listen to (the
// scenario runner's traces, tests). Nothing is built while nobody listens. Any thread.

#include "platform/Value.h"

#include <QString>

#include <functional>
#include <mutex>

namespace velmor {

class EventTraceChannel {
public:
    using Sink = std::function<void(const QString& event, const platform::ValueDict& fields)>;

    void setSink(Sink sink);
    bool isOn() const;
    // Builds the fields and hands them to the sink, only while one listens.
    void trace(const QString& event, const std::function<platform::ValueDict()>& fields);

private:
    mutable std::mutex mutex;
    Sink sink;
};

} // namespace velmor
