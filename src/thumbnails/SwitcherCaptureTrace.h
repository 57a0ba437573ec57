#pragma once
// Where the capture machinery reports what it did (a window captured and by which path, an
// ownership wait that timed out, ...) to whoever watches: the scenario runner's capture trace,
// tests. Nothing is built while nobody watches. One per composition root; any thread.

#include "platform/Value.h"

#include <QString>

#include <functional>
#include <mutex>

namespace velmor {

class SwitcherCaptureTrace {
public:
    using Sink = std::function<void(const QString& event, const platform::ValueDict& fields)>;

    static SwitcherCaptureTrace& shared();

    void setSink(Sink sink);
    bool isOn() const;
    void trace(const QString& event, const std::function<platform::ValueDict()>& fields);

private:
    mutable std::mutex mutex;
    Sink sink;
};

} // namespace velmor
