#pragma once
#include "platform/Value.h"
#include "platform/json/ObjectReader.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace velmor {

struct AXWindowInfo;

// The captured features of one window (the switcher's C key), turned into a rule in the settings.
// Identified by `id`, new for every capture. Kept newest first in "switcher.windowExclusion.drafts"
// and written to the pasteboard as one JSON object.
struct WindowExclusionDraft {
    QUuid id;
    QString bundleID; // empty when the app has none
    QString appName;
    QString title;    // as the card showed it
    std::optional<int64_t> width;  // rounded points
    std::optional<int64_t> height;
    std::optional<int64_t> windowLayer;
    uint32_t windowID = 0;
    platform::Date capturedAt;

    bool operator==(const WindowExclusionDraft&) const = default;

    // A new draft of a card: new id, the current time, the owner's app, the card's title and window
    // number, and the rounded size and layer from its window-server information when it has them.
    static WindowExclusionDraft capturing(const AXWindowInfo& window);

    // Whether the two describe the same window features (bundle, title, size, layer); the id, app
    // name, window number and time are not compared.
    bool sameFeatures(const WindowExclusionDraft& other) const
    {
        return bundleID == other.bundleID && title == other.title && width == other.width &&
               height == other.height && windowLayer == other.windowLayer;
    }

    QJsonObject toJson() const;
    static WindowExclusionDraft fromJson(json::ObjectReader& reader);
};

} // namespace velmor
