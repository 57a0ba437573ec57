#pragma once
// Watches the system Dock's preference file for auto-listen: a write, a rename or a deletion leads,
// after a quiet time, to one change call. A renamed or deleted file is opened again; a file that
// cannot be opened is retried every 0.1 s, 20 times at most, then given up with one log line.
// Owned by DockAutoListenManager. Every step runs on its serial queue "com.velmor.dockPrefsWatcher";
// start() and stop() only enqueue, and onChange runs on that queue.

#include "platform/dispatch/Dispatch.h"

#include <QString>

#include <functional>
#include <memory>

namespace velmor {

class DockPrefsWatcher {
public:
    DockPrefsWatcher(QString path, dispatch::Seconds debounceInterval, std::function<void()> onChange);
    ~DockPrefsWatcher();
    DockPrefsWatcher(const DockPrefsWatcher&) = delete;
    DockPrefsWatcher& operator=(const DockPrefsWatcher&) = delete;

    void start();
    void stop();

    static constexpr int kMaxReopenAttempts = 20;
    static constexpr dispatch::Seconds kReopenDelay = 0.1;

    struct State;

private:
    std::shared_ptr<State> state;
};

} // namespace velmor
