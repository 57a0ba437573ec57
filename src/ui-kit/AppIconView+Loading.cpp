/*
 * Finds an app's icon in the shared cache or produces it on a background queue. A hit is delivered
 * synchronously, within the call. A miss fetches the workspace picture, renders it at a fixed
 * point size, stores the result and then posts the delivery to main.
 */
#include "ui-kit/AppIconView.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/graphics/Graphics.h"
#include "platform/screens/Screens.h"
#include "platform/workspace/Workspace.h"
#include "ui-kit/AppIconCache.h"

#include <QPainter>

#include <cmath>

namespace velmor {

double AppIconView::loadScale()
{
    const std::optional<screens::Screen> main = screens::mainScreen();
    return main ? main->backingScaleFactor : 2.0;
}

void AppIconView::loadIcon(const QString& path, std::optional<double> scale, IconDelivery deliver)
{
    AppIconCache& cache = AppIconCache::shared();
    if (std::optional<QImage> cached = cache.object(path)) {
        deliver(*cached, IconSource::cache);
        return;
    }
    // Resolved before queueing, so the screens are read on the calling thread and not by the
    // worker.
    const double renderScale = scale.value_or(loadScale());
    dispatch::global(dispatch::QoS::userInitiated).async([&cache, path, renderScale, deliver = std::move(deliver)] {
        const QImage picture = workspace::iconForFile(path);
        std::optional<QImage> rendered = renderIcon(picture, kRenderedPoints, renderScale);
        if (!rendered) {
            // Since nothing was stored, the next load of this path tries the rendering again.
            dispatch::main().async([picture, deliver] { deliver(picture, IconSource::unrendered); });
            return;
        }
        cache.setObject(path, *rendered, iconCost(*rendered));
        dispatch::main().async([icon = *rendered, deliver] { deliver(icon, IconSource::rendered); });
    });
}

std::optional<QImage> AppIconView::renderIcon(const QImage& image, double pointSize, double scale)
{
    if (image.isNull()) return std::nullopt;
    const int pixels = int(std::lround(pointSize * scale));
    std::optional<QImage> context = graphics::bitmapContext(QSize(pixels, pixels));
    if (!context) return std::nullopt;
    {
        // Area-averaging when shrinking, as a high interpolation quality draws.
        const QImage scaled = image.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull()) return std::nullopt;
        QPainter painter(&*context);
        painter.drawImage(QRect(0, 0, pixels, pixels), scaled);
    }
    // The ratio comes from the rounded pixel count, so the image measures pointSize: 52 points at
    // scale 1.1 give lround(57.2) = 57 pixels and a ratio of 57 / 52, not 1.1.
    context->setDevicePixelRatio(pixels / pointSize);
    return context;
}

} // namespace velmor
