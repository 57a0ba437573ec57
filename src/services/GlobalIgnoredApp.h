#pragma once
#include "platform/json/ObjectReader.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velmor {

// An app whose windows the all-apps panel leaves out; identified by its bundle identifier. Stored in
// the list "switcher.globalPanelIgnoredApps" as {"name","bundleID","path"}, all required.
struct GlobalIgnoredApp {
    QString name;
    QString bundleID;
    QString path; // the app bundle's folder

    bool operator==(const GlobalIgnoredApp&) const = default;

    // Our own app's entry; none when the main bundle has no (or an empty) bundle identifier.
    static std::optional<GlobalIgnoredApp> currentApp();

    QJsonObject toJson() const;
    static GlobalIgnoredApp fromJson(json::ObjectReader& reader);
};

} // namespace velmor
