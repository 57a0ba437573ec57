#pragma once
#include <QString>

namespace velmor::sim {

// Writes application bundles into the world root: "<path>/Contents/Info.plist" as a real property
// list (XML or binary), so code that reads bundles reads them as it would on disk.
class BundleWriter {
public:
    struct Info {
        QString bundleId;    // empty: no CFBundleIdentifier
        QString name;        // CFBundleName
        QString displayName; // CFBundleDisplayName, empty: none
        QString shortVersion = QStringLiteral("1.0");
        bool binary = false;
    };

    // False when the folder or file cannot be written.
    static bool write(const QString& appPath, const Info& info);
};

} // namespace velmor::sim
