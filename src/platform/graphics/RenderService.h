#pragma once
#include "platform/graphics/RenderBuffer.h"
#include "platform/graphics/RenderDevice.h"
#include "platform/graphics/RenderDrawable.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace velmor::graphics {

class RenderLayer;

// The render device as the close effect uses it: the resources a renderer prepares (device,
// command queue, pipeline, texture, buffers) and, per frame, a drawable of its layer that is then
// presented. Each step can fail on a real system, and callers fall back when one does; the
// simulated desktop scripts those failures. The preparation calls run on any thread (a background
// queue in practice); drawables and presentation belong to main.
class RenderService {
public:
    virtual ~RenderService() = default;

    // The system's default device; none when the machine has none.
    virtual std::shared_ptr<const RenderDevice> systemDefaultDevice() = 0;
    // None when the device cannot make one.
    virtual std::shared_ptr<const RenderCommandQueue> makeCommandQueue(const std::shared_ptr<const RenderDevice>& device) = 0;
    // The pipeline, or the description of the error that stopped its build.
    virtual std::variant<std::shared_ptr<const RenderPipeline>, QString>
    makeRenderPipeline(const std::shared_ptr<const RenderDevice>& device, const RenderPipelineDescriptor& descriptor) = 0;
    // A zero-filled BGRA8 texture (Format_ARGB32_Premultiplied) of that pixel size; none when it
    // cannot be had.
    virtual std::optional<QImage> makeTexture(const RenderDevice& device, QSize pixels) = 0;
    // A buffer of `length` bytes holding a copy of `bytes` (left as it comes when `bytes` is null);
    // none when it cannot be had.
    virtual std::optional<RenderBuffer> makeBuffer(const RenderDevice& device, const void* bytes, size_t length) = 0;

    // Main thread. The layer's next drawable; none when the layer has none to give (the frame is
    // skipped).
    virtual std::optional<RenderDrawable> nextDrawable(const std::shared_ptr<RenderLayer>& layer) = 0;
    // Main thread. The drawable's picture becomes its layer's contents; `presented` (may be empty)
    // runs later, on main, once it shows.
    virtual void present(RenderDrawable drawable, std::function<void()> presented) = 0;
};

} // namespace velmor::graphics
