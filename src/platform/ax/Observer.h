#pragma once
#include <cstdint>
#include <memory>

namespace velmor::ax {

// What a backend keeps for one accessibility observer. Backends derive from it.
struct ObserverHandle {
    explicit ObserverHandle(int32_t p) : pid(p) {}
    virtual ~ObserverHandle() = default;
    int32_t pid = 0;
};

// A shared handle to an accessibility observer of one process. The observer lives while a handle
// does: when the last copy goes, the backend stops delivering its callbacks.
class Observer {
public:
    Observer() = default;
    explicit Observer(std::shared_ptr<ObserverHandle> h) : handle(std::move(h)) {}

    bool isNull() const { return !handle; }
    explicit operator bool() const { return handle != nullptr; }
    int32_t pid() const { return handle ? handle->pid : 0; }
    ObserverHandle* get() const { return handle.get(); }
    bool operator==(const Observer& other) const { return handle == other.handle; }

private:
    std::shared_ptr<ObserverHandle> handle;
};

} // namespace velmor::ax
