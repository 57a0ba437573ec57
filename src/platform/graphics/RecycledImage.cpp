#include "platform/graphics/RecycledImage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace velmor::graphics {

namespace {

// A panel of a large display at 2× with its cards' layers, and a few batches of card pictures.
constexpr size_t kKeptBytes = size_t(96) << 20;
constexpr size_t kLargePage = size_t(2) << 20;
// From this size on a block is rounded up to large pages: even its first touch then takes a few
// dozen faults instead of thousands.
constexpr size_t kLargePictureBytes = size_t(4) << 20;

// The block a picture of `bytes` takes: large pictures in whole large pages.
size_t blockBytes(size_t bytes)
{
    return bytes < kLargePictureBytes ? bytes : (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

void* allocate(size_t bytes)
{
    if (bytes < kLargePictureBytes) return std::malloc(bytes);
    void* block = std::aligned_alloc(kLargePage, bytes);
    if (block) madvise(block, bytes, MADV_HUGEPAGE); // a hint: without large pages it is a plain block
    return block;
}

// Frees a block let go of for good. The allocator keeps a freed block's pages resident wherever
// blocks still held lie above it in its heap, so the whole pages inside it are handed back first
// (the next use of that memory finds them zeroed).
void releaseBlock(void* block, size_t bytes)
{
    const auto pageBytes = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + pageBytes - 1) / pageBytes * pageBytes, end = (start + bytes) / pageBytes * pageBytes;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    std::free(block);
}

// Dropped blocks in the order they came back. A block of a size no longer asked for must not hold
// its place for good: past the limit the oldest blocks go, whatever their size. Per size the pool
// counts its blocks and the fewest it held since the last release: so many were never asked for.
class BlockPool {
public:
    void* take(size_t bytes)
    {
        {
            std::lock_guard lock(mutex);
            for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
                if (it->bytes != bytes) continue;
                void* block = it->memory;
                blocks.erase(std::next(it).base());
                kept -= bytes;
                lower(bytes);
                return block;
            }
        }
        return allocate(bytes);
    }

    void give(void* block, size_t bytes)
    {
        std::vector<void*> dropped;
        {
            std::lock_guard lock(mutex);
            blocks.push_back({block, bytes});
            kept += bytes;
            ++counts[bytes].held;
            while (kept > kKeptBytes) {
                kept -= blocks.front().bytes;
                lower(blocks.front().bytes);
                dropped.push_back(blocks.front().memory);
                blocks.pop_front();
            }
        }
        for (void* memory : dropped) std::free(memory);
    }

    size_t releaseUnused()
    {
        std::vector<Kept> dropped;
        size_t released = 0;
        {
            std::lock_guard lock(mutex);
            std::deque<Kept> staying;
            for (const Kept& block : blocks) {
                Count& count = counts[block.bytes];
                if (count.unused == 0) {
                    staying.push_back(block);
                    continue;
                }
                --count.unused;
                --count.held;
                kept -= block.bytes;
                released += block.bytes;
                dropped.push_back(block);
            }
            blocks.swap(staying);
            for (auto it = counts.begin(); it != counts.end();) {
                it->second.unused = it->second.held;
                it = it->second.held == 0 ? counts.erase(it) : std::next(it);
            }
        }
        for (const Kept& block : dropped) releaseBlock(block.memory, block.bytes);
        return released;
    }

private:
    struct Kept {
        void* memory = nullptr;
        size_t bytes = 0;
    };
    struct Count {
        size_t held = 0;
        size_t unused = 0; // the fewest held since the last release
    };
    // One block of `bytes` left the pool; a size it holds none of is forgotten.
    void lower(size_t bytes)
    {
        const auto it = counts.find(bytes);
        Count& count = it->second;
        if (--count.held == 0) counts.erase(it);
        else count.unused = std::min(count.unused, count.held);
    }
    std::mutex mutex;
    std::deque<Kept> blocks;
    std::unordered_map<size_t, Count> counts;
    size_t kept = 0;
};

// Never destroyed: pictures may be dropped while the process exits.
BlockPool& pool()
{
    static BlockPool* shared = new BlockPool;
    return *shared;
}

struct PoolBlock {
    void* memory = nullptr;
    size_t bytes = 0;
};

} // namespace

QImage makeRecycledImage(QSize size, QImage::Format format)
{
    if (size.isEmpty()) return QImage(size, format);
    const qsizetype bytesPerLine = pictureBytesPerLine(size.width(), format);
    const size_t bytes = blockBytes(size_t(bytesPerLine) * size_t(size.height()));
    void* memory = pool().take(bytes);
    if (!memory) return QImage(size, format);
    auto block = std::make_unique<PoolBlock>(PoolBlock{memory, bytes});
    QImage image(static_cast<uchar*>(memory), size.width(), size.height(), bytesPerLine, format,
                 [](void* info) {
                     const std::unique_ptr<PoolBlock> owned(static_cast<PoolBlock*>(info));
                     pool().give(owned->memory, owned->bytes);
                 },
                 block.get());
    block.release();
    return image;
}

qsizetype pictureBytesPerLine(int width, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return ((qsizetype(width) * depth + 31) / 32) * 4;
}

size_t releaseUnusedRecycledBlocks() { return pool().releaseUnused(); }

} // namespace velmor::graphics
