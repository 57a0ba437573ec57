/*
 * Sends render calls to the installed backend, held in one process-wide atomic pointer, or to a
 * CpuRenderService built on first need when the pointer is null.
 */
#include "platform/graphics/Rendering.h"

#include "platform/graphics/CpuRenderService.h"

#include <atomic>

namespace velmor::graphics {

namespace {

std::atomic<RenderService*> installed{nullptr};

} // namespace

// The swap is atomic; the pointer is only borrowed, so a backend must outlive its installation and
// every reference renderService() gave out.
RenderService* installRenderService(RenderService* backend) { return installed.exchange(backend); }

RenderService& renderService()
{
    if (RenderService* backend = installed.load()) return *backend;
    static CpuRenderService own;
    return own;
}

} // namespace velmor::graphics
