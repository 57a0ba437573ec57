#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace velmor::ax {

// What a backend knows about one UI element of another process. Backends may derive from it.
struct ElementHandle {
    int32_t pid = 0;
    uint64_t elementId = 0;
    ElementHandle(int32_t p, uint64_t id) : pid(p), elementId(id) {}
    virtual ~ElementHandle() = default;
};

// A shared handle to one accessibility element. Two notions of sameness matter to callers:
// equality (operator==, also the hash) says both handles name the same element, as destroy and
// minimize callbacks need; identity (same()) says they are the very same handle object, as the
// inventory needs to refuse an element it evicted as bad. Every platform call that returns
// elements hands out new handles: equal to earlier ones, never identical.
class Element {
public:
    Element() = default;
    explicit Element(std::shared_ptr<const ElementHandle> h) : handle(std::move(h)) {}

    bool isNull() const { return !handle; }
    explicit operator bool() const { return handle != nullptr; }
    int32_t pid() const { return handle ? handle->pid : 0; }
    uint64_t elementId() const { return handle ? handle->elementId : 0; }
    const ElementHandle* get() const { return handle.get(); }

    bool same(const Element& other) const { return handle == other.handle; }
    bool operator==(const Element& other) const
    {
        if (!handle || !other.handle) return handle == other.handle;
        return handle->pid == other.handle->pid && handle->elementId == other.handle->elementId;
    }

private:
    std::shared_ptr<const ElementHandle> handle;
};

inline bool equal(const Element& a, const Element& b) { return a == b; }

} // namespace velmor::ax

template <>
struct std::hash<velmor::ax::Element> {
    size_t operator()(const velmor::ax::Element& e) const noexcept
    {
        return std::hash<uint64_t>()(e.elementId() * 1000003u ^ static_cast<uint64_t>(static_cast<uint32_t>(e.pid())));
    }
};
