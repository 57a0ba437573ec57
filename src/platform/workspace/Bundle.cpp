/*
 * Opens a folder as a bundle and reads its Info.plist once, so later lookups work from memory and
 * do not see changes on disk.
 */
#include "platform/workspace/Bundle.h"

#include "platform/system/PropertyList.h"

#include <QDir>
#include <QFileInfo>

namespace velmor::workspace {

std::optional<Bundle> Bundle::open(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir()) return std::nullopt;
    Bundle bundle;
    bundle.bundlePath = path;
    // A root that is not a dictionary is dropped, leaving info empty as for a missing file.
    if (auto root = system::PropertyList::read(QDir(path).filePath(QStringLiteral("Contents/Info.plist")));
        root && root->asDict()) {
        bundle.info = std::move(*root);
    }
    return bundle;
}

std::optional<QString> Bundle::bundleIdentifier() const { return info["CFBundleIdentifier"].asString(); }

platform::Value Bundle::infoValue(const QString& key) const { return info[key]; }

} // namespace velmor::workspace
