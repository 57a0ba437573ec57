/*
 * Looks up a row's icon by its path, starts the load on the first request and has the view repaint
 * when the image comes.
 */
#include "main-window/RowIconCache.h"

#include "ui-kit/AppIconView.h"

#include <QWidget>

namespace velmor {

const QImage* RowIconCache::icon(const QString& path)
{
    auto found = icons.find(path);
    if (found == icons.end()) {
        // The empty entry goes in before the load starts, so repaints in the meantime find it and
        // do not ask again. A null image stays in the map as well and is not retried.
        found = icons.emplace(path, std::nullopt).first;
        std::weak_ptr<bool> watch = alive;
        AppIconView::loadIcon(path, std::nullopt, [this, watch, path](const QImage& image, AppIconView::IconSource) {
            const auto a = watch.lock();
            if (!a || !*a) return;
            icons[path] = image;
            owner.update();
        });
    }
    return found->second && !found->second->isNull() ? &*found->second : nullptr;
}

} // namespace velmor
