#pragma once
#include <QString>

#include <memory>

namespace velmor::graphics {

// The handles a render device hands out. There is no GPU path on this platform: callers draw their
// frames on the processor into the device's drawables, so a device, its command queue and a
// pipeline are tokens that the resource was had; what a caller must handle is whether it was.
struct RenderDevice {
    QString name;
};

struct RenderCommandQueue {
    std::shared_ptr<const RenderDevice> device;
};

// Which entry points of the caller's drawing code a pipeline runs.
struct RenderPipelineDescriptor {
    QString vertexFunction;
    QString fragmentFunction;
    bool operator==(const RenderPipelineDescriptor&) const = default;
};

struct RenderPipeline {
    std::shared_ptr<const RenderDevice> device;
    RenderPipelineDescriptor descriptor;
};

} // namespace velmor::graphics
