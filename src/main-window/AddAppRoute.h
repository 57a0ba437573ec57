#pragma once
#include "launcher/DockApp.h"

#include <QString>

namespace velmor {

// What the add dialog of the main window is opened for. Two routes are the same route exactly when
// their identifiers match ("preset-" / "edit-" + the bundle identifier, or "manual"); names, paths
// and the edited record's other fields are not compared.
struct AddAppRoute {
    enum class Kind { preset, edit, manual };

    Kind kind = Kind::manual;
    QString name;
    QString bundleIdentifier;
    QString path;
    // The launcher record being edited (edit routes only).
    DockApp app;

    static AddAppRoute preset(const QString& name, const QString& bundleIdentifier, const QString& path)
    {
        return {Kind::preset, name, bundleIdentifier, path, {}};
    }
    static AddAppRoute edit(const DockApp& app) { return {Kind::edit, app.name, app.bundleID, app.path, app}; }
    static AddAppRoute manual() { return {}; }

    QString identifier() const
    {
        switch (kind) {
        case Kind::preset: return QStringLiteral("preset-") + bundleIdentifier;
        case Kind::edit: return QStringLiteral("edit-") + bundleIdentifier;
        case Kind::manual: break;
        }
        return QStringLiteral("manual");
    }
    bool operator==(const AddAppRoute& other) const { return identifier() == other.identifier(); }
};

} // namespace velmor
