// The element cache as the focus and the window actions use it: reading a window's element, telling
// the element given up as bad, and evicting one with word to the window monitor.

#include "inventory/SkyLight.h"

#include "inventory/SkyLightState.h"

namespace velmor {

std::optional<ax::Element> SkyLight::cachedElement(int32_t pid, uint32_t wid)
{
    SkyLightState& s = state();
    auto guard = s.guard();
    auto it = s.cachedElements.find({pid, wid});
    return it == s.cachedElements.end() ? std::nullopt : std::optional<ax::Element>(it->second);
}

bool SkyLight::isEvictedBadElement(int32_t pid, uint32_t wid, const ax::Element& element)
{
    SkyLightState& s = state();
    auto guard = s.guard();
    auto it = s.evictedBadElements.find({pid, wid});
    return it != s.evictedBadElements.end() && it->second.same(element);
}

void SkyLight::evictBadElement(int32_t pid, uint32_t wid, const ax::Element& element)
{
    SkyLightState& s = state();
    {
        auto guard = s.guard();
        const WindowKey key{pid, wid};
        s.evictedBadElements[key] = element;
        s.cachedElements.erase(key);
        s.raiseFailures.erase(key);
    }
    if (BadElementHandler handler = badElementHandler()) handler(pid, wid);
}

void SkyLight::setBadElementHandler(BadElementHandler handler)
{
    SkyLightState& s = state();
    std::lock_guard lock(s.badElementHandlerLock);
    s.badElementHandler = std::move(handler);
}

SkyLight::BadElementHandler SkyLight::badElementHandler()
{
    SkyLightState& s = state();
    std::lock_guard lock(s.badElementHandlerLock);
    return s.badElementHandler;
}

} // namespace velmor
