#pragma once
#include "platform/graphics/CpuRenderService.h"

namespace velmor::sim {

class Desktop;

// The render device on the simulated desktop: the platform's own, with each step passing through
// the fault table as service "graphics" (recorded as reads): `device`, `commandQueue`, `pipeline`,
// `texture`, `buffers` (any scripted answer: not made; a text answer to `pipeline` is the build
// error's description), `drawable` (no drawable for any frame) and `firstFrame` (no drawable for a
// layer's first frame). A scripted cost charges the calling queue.
class RenderBackend final : public graphics::RenderService {
public:
    explicit RenderBackend(Desktop& desktop) : desktop(desktop) {}

    std::shared_ptr<const graphics::RenderDevice> systemDefaultDevice() override;
    std::shared_ptr<const graphics::RenderCommandQueue>
    makeCommandQueue(const std::shared_ptr<const graphics::RenderDevice>& device) override;
    std::variant<std::shared_ptr<const graphics::RenderPipeline>, QString>
    makeRenderPipeline(const std::shared_ptr<const graphics::RenderDevice>& device,
                       const graphics::RenderPipelineDescriptor& descriptor) override;
    std::optional<QImage> makeTexture(const graphics::RenderDevice& device, QSize pixels) override;
    std::optional<graphics::RenderBuffer> makeBuffer(const graphics::RenderDevice& device, const void* bytes,
                                                     size_t length) override;
    std::optional<graphics::RenderDrawable> nextDrawable(const std::shared_ptr<graphics::RenderLayer>& layer) override;
    void present(graphics::RenderDrawable drawable, std::function<void()> presented) override;

private:
    Desktop& desktop;
    graphics::CpuRenderService real;
};

} // namespace velmor::sim
