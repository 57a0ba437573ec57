/*
 * Serves the render interface from plain memory, with QImage as the texture. Preparation calls
 * check their input and answer null, none or an error text instead of throwing. A frame takes its
 * image from a layer in nextDrawable() and gives it back through present().
 */
#include "platform/graphics/CpuRenderService.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/graphics/RenderLayer.h"

namespace velmor::graphics {

std::shared_ptr<const RenderDevice> CpuRenderService::systemDefaultDevice()
{
    // Built once, even when threads race for the first call; every caller shares this device.
    static const auto device = std::make_shared<const RenderDevice>(RenderDevice{QStringLiteral("CPU")});
    return device;
}

std::shared_ptr<const RenderCommandQueue> CpuRenderService::makeCommandQueue(const std::shared_ptr<const RenderDevice>& device)
{
    if (!device) return nullptr;
    return std::make_shared<const RenderCommandQueue>(RenderCommandQueue{device});
}

std::variant<std::shared_ptr<const RenderPipeline>, QString>
CpuRenderService::makeRenderPipeline(const std::shared_ptr<const RenderDevice>& device,
                                     const RenderPipelineDescriptor& descriptor)
{
    if (!device) return QStringLiteral("no device");
    if (descriptor.vertexFunction.isEmpty() || descriptor.fragmentFunction.isEmpty())
        return QStringLiteral("a pipeline needs a vertex and a fragment function");
    return std::make_shared<const RenderPipeline>(RenderPipeline{device, descriptor});
}

std::optional<QImage> CpuRenderService::makeTexture(const RenderDevice&, QSize pixels)
{
    // Empty means either side is zero or less, so 0x20 is refused as well.
    if (pixels.isEmpty()) return std::nullopt;
    QImage texture(pixels, QImage::Format_ARGB32_Premultiplied);
    if (texture.isNull()) return std::nullopt;
    // QImage leaves new pixels uninitialised; zero is transparent in this premultiplied format.
    texture.fill(0);
    return texture;
}

std::optional<RenderBuffer> CpuRenderService::makeBuffer(const RenderDevice&, const void* bytes, size_t length)
{
    if (length == 0) return std::nullopt;
    RenderBuffer buffer(length);
    if (bytes) buffer.write(bytes, length);
    return buffer;
}

std::optional<RenderDrawable> CpuRenderService::nextDrawable(const std::shared_ptr<RenderLayer>& layer)
{
    if (!layer || layer->drawableSize().isEmpty()) return std::nullopt;
    return RenderDrawable{layer->takeDrawableImage(), layer};
}

void CpuRenderService::present(RenderDrawable drawable, std::function<void()> presented)
{
    // The drawable does not keep its layer alive: if the layer is gone, the picture is dropped,
    // yet `presented` is still queued.
    if (auto layer = drawable.layer.lock()) layer->setContents(std::move(drawable.texture));
    if (presented) dispatch::main().async(std::move(presented));
}

} // namespace velmor::graphics
