/*
 * Puts the simulated desktop in front of the CPU render service. The helper made asks the desktop,
 * calls the real service if nothing was scripted and reports whether a result came back. Pipelines
 * take their own path, as their failure carries a text, and present goes straight through with no
 * question or report. nextDrawable may ask twice for one frame, first as firstFrame, then as
 * drawable.
 */
#include "platform/sim/RenderBackend.h"

#include "platform/graphics/RenderLayer.h"
#include "platform/sim/Desktop.h"

namespace velmor::sim {

namespace {

using platform::Value;
using platform::ValueDict;

Desktop::Call call(const char* name)
{
    return Desktop::Call{QStringLiteral("graphics"), QString::fromLatin1(name), {}, std::nullopt, std::nullopt, true};
}

// Asks the fault table and records the call with whether the resource was had.
template <class Make>
auto made(Desktop& desktop, const char* name, ValueDict args, Make&& make) -> decltype(make())
{
    const Desktop::Call c = call(name);
    // A scripted answer of any kind leaves this default in place: a null pointer, an empty
    // optional or false, which all convert to false for the report.
    decltype(make()) result{};
    if (!desktop.enter(c)) result = make();
    desktop.finish(c, [&] { return args; }, Value(bool(result)));
    return result;
}

} // namespace

std::shared_ptr<const graphics::RenderDevice> RenderBackend::systemDefaultDevice()
{
    return made(desktop, "device", {}, [&] { return real.systemDefaultDevice(); });
}

std::shared_ptr<const graphics::RenderCommandQueue>
RenderBackend::makeCommandQueue(const std::shared_ptr<const graphics::RenderDevice>& device)
{
    return made(desktop, "commandQueue", {}, [&] { return real.makeCommandQueue(device); });
}

std::variant<std::shared_ptr<const graphics::RenderPipeline>, QString>
RenderBackend::makeRenderPipeline(const std::shared_ptr<const graphics::RenderDevice>& device,
                                  const graphics::RenderPipelineDescriptor& descriptor)
{
    const Desktop::Call c = call("pipeline");
    // Starts as a null pipeline at index 0, which would pass for success, so both branches must
    // assign.
    std::variant<std::shared_ptr<const graphics::RenderPipeline>, QString> result;
    if (auto answer = desktop.enter(c)) {
        // Without a text in the answer, a status or none for instance, the fixed description
        // stands in.
        const std::optional<QString> text =
            answer->kind == FaultAnswer::Kind::value ? answer->value.asString() : std::nullopt;
        result = text.value_or(QStringLiteral("the render pipeline could not be built"));
    } else {
        result = real.makeRenderPipeline(device, descriptor);
    }
    desktop.finish(c,
                   [&] {
                       return ValueDict{{QStringLiteral("vertexFunction"), Value(descriptor.vertexFunction)},
                                        {QStringLiteral("fragmentFunction"), Value(descriptor.fragmentFunction)}};
                   },
                   Value(result.index() == 0));
    return result;
}

std::optional<QImage> RenderBackend::makeTexture(const graphics::RenderDevice& device, QSize pixels)
{
    return made(desktop, "texture",
                {{QStringLiteral("width"), Value(pixels.width())}, {QStringLiteral("height"), Value(pixels.height())}},
                [&] { return real.makeTexture(device, pixels); });
}

std::optional<graphics::RenderBuffer> RenderBackend::makeBuffer(const graphics::RenderDevice& device,
                                                                const void* bytes, size_t length)
{
    return made(desktop, "buffers", {{QStringLiteral("length"), Value(static_cast<unsigned long long>(length))}},
                [&] { return real.makeBuffer(device, bytes, length); });
}

std::optional<graphics::RenderDrawable> RenderBackend::nextDrawable(const std::shared_ptr<graphics::RenderLayer>& layer)
{
    // A null layer skips the first-frame question and goes on to the drawable one.
    const bool first = layer && layer->drawableCount() == 0;
    // Nothing is made here: the lambda's true survives unless firstFrame is faulted. While the
    // layer's count stays 0, a later call asks again.
    if (first && made(desktop, "firstFrame", {}, [] { return true; }) == false) return std::nullopt;
    return made(desktop, "drawable", {}, [&] { return real.nextDrawable(layer); });
}

void RenderBackend::present(graphics::RenderDrawable drawable, std::function<void()> presented)
{
    real.present(std::move(drawable), std::move(presented));
}

} // namespace velmor::sim
