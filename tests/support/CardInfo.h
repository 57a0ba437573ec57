#pragma once
// A switcher card built by hand as the inventory builds one: its number, title, owner and the
// window-server entry with the window's number and bounds.

#include "model/AXWindowInfo.h"
#include "platform/Value.h"
#include "platform/windowserver/Constants.h"

#include <QString>

#include <cstdint>

namespace velmor::test {

// A window's bounds as the window server reports them.
struct CardBounds {
    double x = 100, y = 100, width = 800, height = 600;
};

inline AXWindowInfo cardInfo(uint32_t wid, int32_t pid, const QString& title, CardBounds bounds = CardBounds())
{
    AXWindowInfo c;
    c.windowID = wid;
    c.title = title;
    c.owner.pid = pid;
    using namespace windowserver;
    c.cgWindowInfo = platform::ValueDict{
        {kCGWindowNumber, platform::Value(static_cast<long long>(wid))},
        {kCGWindowBounds, platform::Value(platform::ValueDict{{kCGWindowBoundsX, platform::Value(bounds.x)},
                                                              {kCGWindowBoundsY, platform::Value(bounds.y)},
                                                              {kCGWindowBoundsWidth, platform::Value(bounds.width)},
                                                              {kCGWindowBoundsHeight, platform::Value(bounds.height)}})}};
    return c;
}

// The card with one entry of its window-server dictionary replaced (the dictionary is shared, so it
// is replaced whole).
inline void setCardInfo(AXWindowInfo& card, const QString& key, platform::Value value)
{
    platform::ValueDict info = card.cgWindowInfo ? *card.cgWindowInfo : platform::ValueDict();
    info[key] = std::move(value);
    card.cgWindowInfo = std::move(info);
}

} // namespace velmor::test
