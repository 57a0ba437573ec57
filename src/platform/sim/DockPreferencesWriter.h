#pragma once
// Writes the system Dock's preference file as the Dock does: a real property list (binary by
// default, or XML) whose "persistent-apps" holds one item per kept app with its "tile-data"
// ("bundle-identifier", "file-label", "file-data" {"_CFURLString": "file://…/Name.app/"}). Tests,
// benchmarks and the scenario runner use it; they write the real file the system reads and watches.

#include <QString>

#include <optional>
#include <vector>

namespace velmor::sim {

class DockPreferencesWriter {
public:
    struct Tile {
        QString path;                    // the .app bundle on disk; becomes a file URL
        std::optional<QString> bundleId; // none: no "bundle-identifier" key
        std::optional<QString> label;    // none: no "file-label" key
        std::optional<QString> url;      // set: this "_CFURLString" instead of the path's URL
    };
    enum class Format { binary, xml };
    enum class Mode {
        inPlace, // truncate and write the existing file (a watcher sees a write)
        atomic,  // write a temporary file beside it and rename it over (a watcher sees its file go)
    };

    // False when the file cannot be written.
    static bool write(const QString& plistPath, const std::vector<Tile>& tiles, Format format = Format::binary,
                      Mode mode = Mode::inPlace);
    // The file URL the Dock stores for a bundle path ("file:///…/Name.app/").
    static QString fileURL(const QString& path);
};

} // namespace velmor::sim
