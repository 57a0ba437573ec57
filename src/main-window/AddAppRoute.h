#pragma once
#include <QString>

namespace velmor {

// What the add dialog of the main window is opened for. Two routes are the same route exactly when
// their identifiers match ("preset-" / "edit-" + the bundle identifier, or "manual"); names and
// paths are not compared.
//
// FIXME: `edit` carries the edited launcher app's bundle identifier, name and path; it takes the
// whole launcher record once the add dialog edits it.
struct AddAppRoute {
    enum class Kind { preset, edit, manual };

    Kind kind = Kind::manual;
    QString name;
    QString bundleIdentifier;
    QString path;

    static AddAppRoute preset(const QString& name, const QString& bundleIdentifier, const QString& path)
    {
        return {Kind::preset, name, bundleIdentifier, path};
    }
    static AddAppRoute edit(const QString& name, const QString& bundleIdentifier, const QString& path)
    {
        return {Kind::edit, name, bundleIdentifier, path};
    }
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
