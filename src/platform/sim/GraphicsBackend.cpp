#include "platform/sim/GraphicsBackend.h"

#include "platform/sim/Desktop.h"

namespace velmor::sim {

using platform::Value;
using platform::ValueDict;

QString GraphicsBackend::scriptPath(const QString& path) const
{
    const QString root = desktop.rootPath();
    if (!root.isEmpty() && path.startsWith(root + QLatin1Char('/'))) return path.mid(root.size());
    return path;
}

bool GraphicsBackend::writePNG(const QImage& image, const QString& path)
{
    const Desktop::Call call{QStringLiteral("graphics"), QStringLiteral("writePNG"), {}, std::nullopt, std::nullopt,
                             false};
    bool ok = false;
    if (auto answer = desktop.enter(call))
        ok = answer->kind == FaultAnswer::Kind::value && answer->value.asBool().value_or(false);
    else
        ok = real.writePNG(image, path);
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("path"), Value(scriptPath(path))},
                             {QStringLiteral("width"), Value(image.width())},
                             {QStringLiteral("height"), Value(image.height())}};
        },
        Value(ok));
    return ok;
}

std::optional<QImage> GraphicsBackend::readPNG(const QString& path)
{
    const Desktop::Call call{QStringLiteral("graphics"), QStringLiteral("readPNG"), {}, std::nullopt, std::nullopt,
                             true};
    std::optional<QImage> image;
    if (!desktop.enter(call)) image = real.readPNG(path);
    desktop.finish(
        call, [&] { return ValueDict{{QStringLiteral("path"), Value(scriptPath(path))}}; },
        image ? Value(ValueDict{{QStringLiteral("width"), Value(image->width())},
                                {QStringLiteral("height"), Value(image->height())}})
              : Value());
    return image;
}

} // namespace velmor::sim
