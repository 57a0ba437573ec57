/*
 * Converts an exclusion rule to its stored JSON object and back. Both directions use the same nine
 * key names, so a key changed in one method must change in the other. `fromJson` returns a rule
 * even after a failure, which is recorded in the reader alone, so the caller has to check the
 * reader before using the rule.
 */
#include "services/WindowExclusionRule.h"

#include "platform/json/ObjectWriter.h"

namespace velmor {

QJsonObject WindowExclusionRule::toJson() const
{
    return json::ObjectWriter()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("bundleID"), bundleID)
        .set(QStringLiteral("appName"), appName)
        .set(QStringLiteral("titleText"), titleText)
        .set(QStringLiteral("titleMatch"), rawValue(titleMatch))
        .set(QStringLiteral("width"), width)
        .set(QStringLiteral("height"), height)
        .set(QStringLiteral("windowLayer"), windowLayer)
        .set(QStringLiteral("enabled"), enabled)
        .object();
}

WindowExclusionRule WindowExclusionRule::fromJson(json::ObjectReader& reader)
{
    WindowExclusionRule rule;
    rule.id = reader.uuid(QStringLiteral("id"));
    rule.bundleID = reader.string(QStringLiteral("bundleID"));
    rule.appName = reader.string(QStringLiteral("appName"));
    rule.titleText = reader.string(QStringLiteral("titleText"));
    const QString match = reader.string(QStringLiteral("titleMatch"));
    // After an earlier failure `match` may not be text from the object, so an unknown text is
    // reported only while the reader is still ok.
    if (auto parsed = fromRaw<WindowExclusionTitleMatch>(match)) {
        rule.titleMatch = *parsed;
    } else if (reader.ok()) {
        reader.fail(QStringLiteral("titleMatch"), QStringLiteral("unknown text \"%1\"").arg(match));
    }
    rule.width = reader.optionalInteger<int64_t>(QStringLiteral("width"));
    rule.height = reader.optionalInteger<int64_t>(QStringLiteral("height"));
    rule.windowLayer = reader.optionalInteger<int64_t>(QStringLiteral("windowLayer"));
    rule.enabled = reader.boolean(QStringLiteral("enabled"));
    return rule;
}

} // namespace velmor
