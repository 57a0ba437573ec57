/*
 * Keeps one process-wide atomic backend pointer, which is loaded on each lookup; the QtGraphics
 * fallback is built on first need.
 */
#include "platform/graphics/Graphics.h"

#include "platform/graphics/QtGraphics.h"

#include <atomic>

namespace velmor::graphics {

namespace {

std::atomic<Service*> installed{nullptr};

} // namespace

Service* install(Service* backend) { return installed.exchange(backend); }

Service& service()
{
    if (Service* s = installed.load()) return *s;
    static QtGraphics real;
    return real;
}

} // namespace velmor::graphics
