/*
 * Flattens a window card and its owner into one nested JSON object, keeping every key present
 * whatever the card holds.
 */
#include "scenario/CardJson.h"

#include "model/AXWindowInfo.h"

namespace velmor::scenario {

QJsonObject cardJson(const AXWindowInfo& card)
{
    const WindowOwner& o = card.owner;
    const QJsonObject owner{{"pid", o.pid},
                            {"bundleID", o.bundleID ? QJsonValue(*o.bundleID) : QJsonValue()},
                            {"appName", o.appName},
                            {"isHidden", o.isHidden}};
    // The ID is widened because QJsonValue takes no unsigned integers. The element itself is not
    // printed, only whether there is one.
    return QJsonObject{{"windowID", static_cast<qint64>(card.windowID)},
                       {"title", card.title},
                       {"isMinimized", card.isMinimized},
                       {"isFullscreen", card.isFullscreen},
                       {"desktopIndex", card.desktopIndex ? QJsonValue(*card.desktopIndex) : QJsonValue()},
                       {"isAppHidden", card.isAppHidden},
                       {"hasElement", card.window.has_value()},
                       {"owner", owner}};
}

} // namespace velmor::scenario
