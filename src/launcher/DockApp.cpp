/*
 * Translates a launcher record to and from the JSON object the stored list is made of. The source
 * travels as text through rawValue and sourceFromRaw, which must stay exact inverses; the key
 * names in toJson and fromJson must match in the same way.
 */
#include "launcher/DockApp.h"

#include "platform/json/ObjectReader.h"
#include "platform/json/ObjectWriter.h"

namespace velmor {

// These texts are stored data: with one renamed, records already saved under the old text fail in
// fromJson as an unknown source.
QString DockApp::rawValue(Source source)
{
    switch (source) {
    case Source::manual: return QStringLiteral("manual");
    case Source::batch: return QStringLiteral("batch");
    case Source::auto_: return QStringLiteral("auto");
    }
    return QStringLiteral("manual");
}

// Matches exactly, case included: "auto" gives auto_, "Auto" gives none.
std::optional<DockApp::Source> DockApp::sourceFromRaw(const QString& raw)
{
    if (raw == QLatin1String("manual")) return Source::manual;
    if (raw == QLatin1String("batch")) return Source::batch;
    if (raw == QLatin1String("auto")) return Source::auto_;
    return std::nullopt;
}

QJsonObject DockApp::toJson() const
{
    json::ObjectWriter w;
    w.set(QStringLiteral("name"), name)
        .set(QStringLiteral("bundleID"), bundleID)
        .set(QStringLiteral("path"), path)
        .set(QStringLiteral("keyCode"), keyCode)
        .set(QStringLiteral("modifiers"), modifiers)
        .set(QStringLiteral("keyDisplay"), keyDisplay)
        .set(QStringLiteral("source"), rawValue(source))
        .set(QStringLiteral("dateAdded"), dateAdded)
        .set(QStringLiteral("autoOwned"), autoOwned);
    return w.object();
}

DockApp DockApp::fromJson(json::ObjectReader& reader)
{
    DockApp app;
    app.name = reader.string(QStringLiteral("name"));
    app.bundleID = reader.string(QStringLiteral("bundleID"));
    app.path = reader.string(QStringLiteral("path"));
    // Without both keys this reads 0 and 0, which hasHotkey takes as no hot key.
    app.keyCode = reader.optionalInteger<events::KeyCode>(QStringLiteral("keyCode")).value_or(0);
    app.modifiers = reader.optionalInteger<uint64_t>(QStringLiteral("modifiers")).value_or(0);
    app.keyDisplay = reader.optionalString(QStringLiteral("keyDisplay")).value_or(QString());
    // A missing source leaves the default, manual; a text that is present but unknown is a
    // failure.
    if (auto raw = reader.optionalString(QStringLiteral("source"))) {
        if (auto source = sourceFromRaw(*raw)) app.source = *source;
        else reader.fail(QStringLiteral("source"), QStringLiteral("unknown source \"%1\"").arg(*raw));
    }
    app.dateAdded = reader.optionalNumber(QStringLiteral("dateAdded")).value_or(0);
    app.autoOwned = reader.optionalBoolean(QStringLiteral("autoOwned")).value_or(false);
    return app;
}

} // namespace velmor
