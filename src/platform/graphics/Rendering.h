#pragma once
// The render device calls: graphics::systemDefaultDevice(), makeCommandQueue(…), … Each forwards to
// the installed render backend; with none installed this platform's own (CpuRenderService) answers.

#include "platform/graphics/RenderService.h"

namespace velmor::graphics {

// Installs the backend the calls below reach; returns the one installed before. nullptr restores
// the platform's own.
RenderService* installRenderService(RenderService* backend);
RenderService& renderService();

inline std::shared_ptr<const RenderDevice> systemDefaultDevice() { return renderService().systemDefaultDevice(); }
inline std::shared_ptr<const RenderCommandQueue> makeCommandQueue(const std::shared_ptr<const RenderDevice>& device)
{
    return renderService().makeCommandQueue(device);
}
inline std::variant<std::shared_ptr<const RenderPipeline>, QString>
makeRenderPipeline(const std::shared_ptr<const RenderDevice>& device, const RenderPipelineDescriptor& descriptor)
{
    return renderService().makeRenderPipeline(device, descriptor);
}
inline std::optional<QImage> makeTexture(const RenderDevice& device, QSize pixels)
{
    return renderService().makeTexture(device, pixels);
}
inline std::optional<RenderBuffer> makeBuffer(const RenderDevice& device, const void* bytes, size_t length)
{
    return renderService().makeBuffer(device, bytes, length);
}
inline std::optional<RenderDrawable> nextDrawable(const std::shared_ptr<RenderLayer>& layer)
{
    return renderService().nextDrawable(layer);
}
inline void present(RenderDrawable drawable, std::function<void()> presented = {})
{
    renderService().present(std::move(drawable), std::move(presented));
}

} // namespace velmor::graphics
