#pragma once
// One launcher app: the app, its global hot key and how it came into the launcher list. The list is
// stored under "velmor.addedApps" as a JSON array of these records (DockApp::toJson / fromJson are
// the one place that format is defined). Plain value, any thread.

#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velmor {

namespace json {
class ObjectReader;
}

struct DockApp {
    // How the entry came into the list; stored by its text.
    enum class Source { manual, batch, auto_ };
    static QString rawValue(Source source);
    static std::optional<Source> sourceFromRaw(const QString& raw);

    QString name;
    QString bundleID; // the record's identity
    QString path;
    events::KeyCode keyCode = 0;
    events::ModifierFlags modifiers = 0; // device-independent flags
    QString keyDisplay;                  // "" without a key
    Source source = Source::manual;
    // A manual entry's moment of adding, seconds since 2001-01-01 UTC; 0 = unknown. Batch and auto
    // entries carry 0.
    double dateAdded = 0;
    // The entry belongs to auto-listen: an auto synchronisation replaces it while its app is in the Dock.
    bool autoOwned = false;

    bool operator==(const DockApp&) const = default;

    // Key code 0 with modifiers is the A key; only 0 with 0 means "no hot key".
    bool hasHotkey() const { return keyCode != 0 || modifiers != 0; }

    // All nine keys, always.
    QJsonObject toJson() const;
    // Unknown keys are ignored; a missing or mistyped required key, an out-of-range key code or an
    // unknown source fails the reader.
    static DockApp fromJson(json::ObjectReader& reader);
};

} // namespace velmor
