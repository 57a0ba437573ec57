#include "platform/graphics/RecycledImage.h"

#include "platform/graphics/LargeImage.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace velmor::graphics {

namespace {

// About three batches of eight 2× card pictures.
constexpr size_t kKeptBytes = size_t(16) << 20;

class BlockPool {
public:
    void* take(size_t bytes)
    {
        {
            std::lock_guard lock(mutex);
            const auto it = blocks.find(bytes);
            if (it != blocks.end() && !it->second.empty()) {
                void* block = it->second.back();
                it->second.pop_back();
                kept -= bytes;
                return block;
            }
        }
        return std::malloc(bytes);
    }

    void give(void* block, size_t bytes)
    {
        {
            std::lock_guard lock(mutex);
            if (kept + bytes <= kKeptBytes) {
                blocks[bytes].push_back(block);
                kept += bytes;
                return;
            }
        }
        std::free(block);
    }

private:
    std::mutex mutex;
    std::map<size_t, std::vector<void*>> blocks;
    size_t kept = 0;
};

// Never destroyed: pictures may be dropped while the process exits.
BlockPool& pool()
{
    static BlockPool* shared = new BlockPool;
    return *shared;
}

struct Block {
    void* memory = nullptr;
    size_t bytes = 0;
};

} // namespace

QImage makeRecycledImage(QSize size, QImage::Format format)
{
    if (size.isEmpty()) return QImage(size, format);
    const qsizetype bytesPerLine = pictureBytesPerLine(size.width(), format);
    const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
    void* memory = pool().take(bytes);
    if (!memory) return QImage(size, format);
    auto block = std::make_unique<Block>(Block{memory, bytes});
    QImage image(static_cast<uchar*>(memory), size.width(), size.height(), bytesPerLine, format,
                 [](void* info) {
                     const std::unique_ptr<Block> owned(static_cast<Block*>(info));
                     pool().give(owned->memory, owned->bytes);
                 },
                 block.get());
    block.release();
    return image;
}

} // namespace velmor::graphics
