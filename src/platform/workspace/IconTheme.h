#pragma once
// Where an icon named by the desktop (a desktop entry's Icon=, a file kind's icon name) lies: in
// the user's icon theme, the themes it inherits and "hicolor", each spread over the icon folders of
// the data folders, then in the "pixmaps" folders. Found here by path rather than through Qt's icon
// loader, which would draw an SVG it finds with no bound (graphics::readIconPicture draws it).
//
// A theme's folders and their sizes come from its index.theme (read once per process), or, for a
// theme folder without one, from the folders' names ("48x48/apps", "scalable/apps"). The size asked
// for is found exactly where a folder holds it (a scalable folder's range holds it); else the
// smallest size above it, else the largest below. PNG and XPM files count in folders of a fixed size,
// SVG files anywhere (when Qt can draw them). Any thread.

#include <QString>
#include <QStringList>

#include <optional>

namespace velmor::workspace {

struct IconThemeFolders {
    QStringList themeBases; // each holds themes: "<base>/<theme>/index.theme", "<base>/hicolor/48x48/apps/…"
    QStringList pixmaps;    // each holds "<name>.<png|xpm|svg>"
    QString theme;          // the user's icon theme; empty: hicolor alone

    // $XDG_DATA_HOME/icons, ~/.icons, then <each of $XDG_DATA_DIRS>/icons, with their pixmaps
    // folders; the theme Qt's platform theme names (asked of main once).
    static IconThemeFolders fromProcess();
};

// What an icon shows, which picks the theme's folders worth looking in.
enum class IconContext { applications, mimeTypes };

// The file of `name` best for `pixels`, or none.
std::optional<QString> iconThemeFile(const QString& name, IconContext context, int pixels, const IconThemeFolders& folders);

} // namespace velmor::workspace
