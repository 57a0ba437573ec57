#pragma once
// Minimize and un-minimize commands on other apps' windows, and reads of their minimized state.
//
// Every command runs on one serial queue ("com.velmor.minimize-commands"), strictly in the order it
// was enqueued, and the next command starts only when a minimize has finished its checks: it is
// confirmed by the window server's tag word (bit 60: ordered out) rather than by Accessibility,
// which apps answer before they act. The checks wait with delayed steps on that queue, so no
// worker is held while they wait. A minimize that does not take effect is retried once with a freshly resolved element.
// State reads wait behind the queued commands and run on "com.velmor.minimize-verification". Both
// queues are made on first use and live as long as the composition root.

#include "platform/ax/Element.h"
#include "platform/dispatch/Dispatch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace velmor {

class WindowMinimizeCommands {
public:
    using MinimizedStates = std::map<uint32_t, bool>; // window number → ordered out

    static WindowMinimizeCommands& shared();

    // Any thread; return at once.
    void minimizeOnQueue(const ax::Element& element, int32_t pid, uint32_t wid);
    void unminimizeOnQueue(const ax::Element& element);
    // 300 ms after every command enqueued before it has run, reads the windows' tag words; the
    // completion gets, on main, bit 60 of each window that has a tag word (the others are absent).
    void readMinimizedStates(const std::vector<uint32_t>& wids, std::function<void(MinimizedStates)> completion);

    dispatch::Queue commandsQueue();
    dispatch::Queue verificationQueue();

    // A command's steps run on the commands queue; it calls `done` there when it has finished,
    // which starts the next one.
    using Command = std::function<void(std::function<void()> done)>;

private:
    struct Line; // the commands waiting and whether one runs; shared with the queued steps
    void submit(Command command);

    std::mutex mutex;
    dispatch::Queue commands;
    dispatch::Queue verification;
    std::shared_ptr<Line> line;
};

} // namespace velmor
