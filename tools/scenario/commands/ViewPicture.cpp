/*
 * Produces the pixel buffers behind snapshots. One path draws a single widget into an ARGB image,
 * another hands back an empty transparent canvas sized for a panel, and a small parser checks the
 * scale that a script line asks for. Drawing depends on its order: parent the view, lay it out,
 * measure it, show the host, let the context settle, then render.
 */
#include "scenario/commands/ViewPicture.h"

#include "platform/screens/Panel.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "ui-kit/ViewAppearance.h"

#include <QLayout>
#include <QWidget>

#include <cmath>

namespace velmor::scenario {

QImage renderViewAlone(ScenarioContext& ctx, std::unique_ptr<QWidget> made, double scale,
                       std::optional<screens::Appearance> appearance, const std::function<QSize(const QWidget&)>& sizeOf)
{
    QWidget host;
    host.setAttribute(Qt::WA_TranslucentBackground);
    if (appearance) setForcedAppearance(host, appearance);
    // The host owns the view from setParent on and, being a local, deletes it on return.
    QWidget* view = made.release();
    view->setParent(&host);
    if (view->layout()) view->layout()->activate();
    const QSize size = sizeOf(*view);
    host.resize(size);
    view->setGeometry(QRect(QPoint(0, 0), size));
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();
    if (view->layout()) view->layout()->activate();
    ctx.settle();

    QImage image(QSize(int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Back to 1 so the result counts plain pixels: a 100 by 50 view at scale 2 returns as 200 by
    // 100.
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage windowCanvas(const screens::Panel& window)
{
    const screens::WindowState w = window.state();
    const std::optional<screens::Screen> screen = window.screen();
    const double scale = screen ? screen->backingScaleFactor : 2.0;
    QImage image(QSize(int(std::ceil(w.frame.width * scale)), int(std::ceil(w.frame.height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

double snapshotScale(const ScriptLine& line)
{
    const double scale = line.optionalNumber(QStringLiteral("scale")).value_or(1);
    // The negated range also refuses NaN, which fails both comparisons.
    if (!(scale > 0 && scale <= 4)) throw ScriptError(QStringLiteral("snapshot: scale= must lie in (0, 4]"));
    return scale;
}

} // namespace velmor::scenario
