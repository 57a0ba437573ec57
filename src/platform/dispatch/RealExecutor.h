#pragma once
// The real executor: the main queue is Qt's event loop; serial and global queues share one pool of
// worker threads. Create it after the QApplication and keep it for the process.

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
