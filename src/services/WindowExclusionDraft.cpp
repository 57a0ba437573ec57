/*
 * Captures a window's features as a draft and moves drafts to and from JSON. capturing fills the
 * fields once; toJson and fromJson then carry them through the stored draft list, and fromJson
 * also reads drafts pasted as text. The two must agree on key names, or a saved draft would not
 * read back whole.
 */
#include "services/WindowExclusionDraft.h"

#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/json/ObjectWriter.h"
#include "platform/windowserver/Constants.h"
#include "services/WindowExclusionFeatures.h"

namespace velmor {

WindowExclusionDraft WindowExclusionDraft::capturing(const AXWindowInfo& window)
{
    WindowExclusionDraft draft;
    // Each capture gets a fresh id, so addExclusionDraft finds repeats with sameFeatures instead.
    draft.id = QUuid::createUuid();
    draft.capturedAt = platform::Date{dispatch::now()};
    draft.bundleID = window.owner.bundleID.value_or(QString());
    draft.appName = window.owner.appName;
    draft.title = window.title;
    draft.windowID = window.windowID;
    // Without bounds both sizes stay empty. With them, the rounding is the one the rule matcher
    // uses, so a size copied from a draft into a rule can match exactly.
    if (auto bounds = WindowExclusionFeatures::bounds(window)) {
        draft.width = WindowExclusionFeatures::roundedDimension(*bounds, windowserver::kCGWindowBoundsWidth);
        draft.height = WindowExclusionFeatures::roundedDimension(*bounds, windowserver::kCGWindowBoundsHeight);
    }
    draft.windowLayer = WindowExclusionFeatures::layer(window);
    return draft;
}

QJsonObject WindowExclusionDraft::toJson() const
{
    return json::ObjectWriter()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("bundleID"), bundleID)
        .set(QStringLiteral("appName"), appName)
        .set(QStringLiteral("title"), title)
        .set(QStringLiteral("width"), width)
        .set(QStringLiteral("height"), height)
        .set(QStringLiteral("windowLayer"), windowLayer)
        .set(QStringLiteral("windowID"), windowID)
        .set(QStringLiteral("capturedAt"), capturedAt)
        .object();
}

WindowExclusionDraft WindowExclusionDraft::fromJson(json::ObjectReader& reader)
{
    WindowExclusionDraft draft;
    draft.id = reader.uuid(QStringLiteral("id"));
    draft.bundleID = reader.string(QStringLiteral("bundleID"));
    draft.appName = reader.string(QStringLiteral("appName"));
    draft.title = reader.string(QStringLiteral("title"));
    // Read as optional, since a capture without bounds has no width or height.
    draft.width = reader.optionalInteger<int64_t>(QStringLiteral("width"));
    draft.height = reader.optionalInteger<int64_t>(QStringLiteral("height"));
    draft.windowLayer = reader.optionalInteger<int64_t>(QStringLiteral("windowLayer"));
    draft.windowID = reader.integer<uint32_t>(QStringLiteral("windowID"));
    draft.capturedAt = reader.date(QStringLiteral("capturedAt"));
    return draft;
}

} // namespace velmor
