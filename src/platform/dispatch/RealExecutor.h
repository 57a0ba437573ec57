#pragma once
// The real executor: the main queue is Qt's event loop, each serial queue runs on a worker thread,
// global queues on a small pool. Create it after the QApplication and keep it for the process.

#include <memory>

namespace velmor::dispatch {

class RealExecutorImpl;

class RealExecutor {
public:
    RealExecutor();
    ~RealExecutor();
    RealExecutor(const RealExecutor&) = delete;
    RealExecutor& operator=(const RealExecutor&) = delete;

private:
    std::unique_ptr<RealExecutorImpl> impl;
};

} // namespace velmor::dispatch
