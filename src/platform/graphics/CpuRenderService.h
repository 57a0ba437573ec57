#pragma once
#include "platform/graphics/RenderService.h"

namespace velmor::graphics {

// The render device of this platform: resources are memory, every preparation step succeeds while
// memory lasts, and presenting hands the picture to the layer at once and reports it shown on the
// next turn of main. Any thread for the preparation calls; main for drawables.
class CpuRenderService final : public RenderService {
public:
    std::shared_ptr<const RenderDevice> systemDefaultDevice() override;
    std::shared_ptr<const RenderCommandQueue> makeCommandQueue(const std::shared_ptr<const RenderDevice>& device) override;
    std::variant<std::shared_ptr<const RenderPipeline>, QString>
    makeRenderPipeline(const std::shared_ptr<const RenderDevice>& device, const RenderPipelineDescriptor& descriptor) override;
    std::optional<QImage> makeTexture(const RenderDevice& device, QSize pixels) override;
    std::optional<RenderBuffer> makeBuffer(const RenderDevice& device, const void* bytes, size_t length) override;
    std::optional<RenderDrawable> nextDrawable(const std::shared_ptr<RenderLayer>& layer) override;
    void present(RenderDrawable drawable, std::function<void()> presented) override;
};

} // namespace velmor::graphics
