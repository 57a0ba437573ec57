/*
 * Wraps the real image calls so that each first asks the simulated desktop and then reports to it.
 * An answer from enter takes the place of the real call; no answer lets it through. finish runs in
 * both cases, so a faulted call is reported too, with its arguments and what came of it.
 */
#include "platform/sim/GraphicsBackend.h"

#include "platform/sim/Desktop.h"

namespace velmor::sim {

using platform::Value;
using platform::ValueDict;

bool GraphicsBackend::writePNG(const QImage& image, const QString& path)
{
    const Desktop::Call call{QStringLiteral("graphics"), QStringLiteral("writePNG"), {}, std::nullopt, std::nullopt,
                             false};
    bool ok = false;
    // Only a value that reads as true makes a faulted write answer true, and even then no file is
    // written; a status, none or a value without a bool gives false.
    if (auto answer = desktop.enter(call))
        ok = answer->kind == FaultAnswer::Kind::value && answer->value.asBool().value_or(false);
    else
        ok = real.writePNG(image, path);
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("path"), Value(desktop.scriptPath(path))},
                             {QStringLiteral("width"), Value(image.width())},
                             {QStringLiteral("height"), Value(image.height())}};
        },
        Value(ok));
    return ok;
}

std::optional<QImage> GraphicsBackend::readPNG(const QString& path, QSize maxPixels)
{
    const Desktop::Call call{QStringLiteral("graphics"), QStringLiteral("readPNG"), {}, std::nullopt, std::nullopt,
                             true};
    std::optional<QImage> image;
    // The kind of answer is not looked at: whatever was scripted, the image stays empty and the
    // file is not read.
    if (!desktop.enter(call)) image = real.readPNG(path, maxPixels);
    desktop.finish(
        call, [&] { return ValueDict{{QStringLiteral("path"), Value(desktop.scriptPath(path))}}; },
        image ? Value(ValueDict{{QStringLiteral("width"), Value(image->width())},
                                {QStringLiteral("height"), Value(image->height())}})
              : Value());
    return image;
}

std::optional<QImage> GraphicsBackend::bitmapContext(QSize pixels)
{
    const Desktop::Call call{QStringLiteral("graphics"), QStringLiteral("bitmapContext"), {}, std::nullopt, std::nullopt,
                             true};
    std::optional<QImage> bitmap;
    if (!desktop.enter(call)) bitmap = real.bitmapContext(pixels);
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("width"), Value(pixels.width())},
                             {QStringLiteral("height"), Value(pixels.height())}};
        },
        Value(bitmap.has_value()));
    return bitmap;
}

} // namespace velmor::sim
