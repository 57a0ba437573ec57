#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>

namespace velmor::graphics {

// A block of memory a render device hands out for vertices, indices or uniforms. Its bytes are
// aligned for any scalar type, so a caller reads its own records from them. Copies share the block.
class RenderBuffer {
public:
    explicit RenderBuffer(size_t length)
        : bytes(new std::max_align_t[(length + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)]),
          size(length)
    {
    }

    size_t length() const { return size; }
    std::byte* contents() { return reinterpret_cast<std::byte*>(bytes.get()); }
    const std::byte* contents() const { return reinterpret_cast<const std::byte*>(bytes.get()); }

    void write(const void* source, size_t count, size_t offset = 0) { std::memcpy(contents() + offset, source, count); }

    // The buffer read as records of T (the caller wrote them as T).
    template <class T>
    std::span<const T> as() const
    {
        return {reinterpret_cast<const T*>(bytes.get()), size / sizeof(T)};
    }

private:
    std::shared_ptr<std::max_align_t[]> bytes;
    size_t size = 0;
};

} // namespace velmor::graphics
