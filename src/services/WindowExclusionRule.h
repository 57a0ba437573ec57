#pragma once
#include "platform/json/ObjectReader.h"
#include "services/WindowExclusionTitleMatch.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace velmor {

// One description of windows the switcher panels leave out: by app, title, size and window layer.
// Identified by `id`; stored in the list "switcher.windowExclusion.rules". An empty text and an
// absent number mean "any"; `appName` only labels the rule and never takes part in matching.
struct WindowExclusionRule {
    QUuid id;
    QString bundleID;
    QString appName;
    QString titleText;
    WindowExclusionTitleMatch titleMatch = WindowExclusionTitleMatch::contains;
    std::optional<int64_t> width;
    std::optional<int64_t> height;
    std::optional<int64_t> windowLayer;
    bool enabled = true;

    bool operator==(const WindowExclusionRule&) const = default;

    // Whether the rule names anything a window can be matched on.
    bool hasCriterion() const
    {
        return !bundleID.isEmpty() || !titleText.isEmpty() || width || height || windowLayer;
    }

    QJsonObject toJson() const;
    // Fails the reader on a missing required key, a wrong type or an unknown title-match text.
    static WindowExclusionRule fromJson(json::ObjectReader& reader);
};

} // namespace velmor
