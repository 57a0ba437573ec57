#include "scenario/commands/ViewPicture.h"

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
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_ARGB32);
}

double snapshotScale(const ScriptLine& line)
{
    const double scale = line.optionalNumber(QStringLiteral("scale")).value_or(1);
    if (!(scale > 0 && scale <= 4)) throw ScriptError(QStringLiteral("snapshot: scale= must lie in (0, 4]"));
    return scale;
}

} // namespace velmor::scenario
