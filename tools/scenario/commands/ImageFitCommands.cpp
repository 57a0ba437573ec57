// `fit wid=N [mode=…] [scale=S]`: the window captured through the window server at the size its card
// asks for and fitted to the card canvas as a capture task does, with every size on the way.

#include "platform/sim/Desktop.h"
#include "inventory/SkyLight.h"
#include "platform/windowserver/WindowServer.h"
#include "scenario/OutputLine.h"
#include "scenario/ValueJson.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/commands/ThumbnailCanvas.h"
#include "services/SwitcherSettings.h"
#include "thumbnails/CaptureQuality.h"
#include "thumbnails/ImageFit.h"

#include <QJsonArray>

namespace velmor::scenario {

namespace {

// Two numbers as a JSON array; the callers below pass width first, then height.
QJsonArray pair(double a, double b) { return QJsonArray{a, b}; }

const CommandRegistrar fitCommand("fit", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("wid"), key("mode"), key("scale")});
    const auto wid = static_cast<uint32_t>(line.integer(key("wid")));
    const std::optional<sim::Window> window = ctx.desktop().window(wid);
    // The desktop can still return a window that has been closed, so finding it is not enough.
    if (!window || window->closed) throw ScriptError(QStringLiteral("fit: no window wid=%1").arg(wid));
    // Without mode= the fit follows the user's current setting, so a script that needs a fixed
    // result should name the mode.
    const QString mode = line.value(key("mode")).value_or(SwitcherSettings::imageFit());

    // A card with just the fields filled in here. cgWindowInfo is added only when the window
    // server lists the window and otherwise stays unset.
    AXWindowInfo card;
    card.windowID = wid;
    card.owner.pid = window->pid;
    card.title = window->title;
    if (auto list = windowserver::copyWindowInfo(windowserver::kCGWindowListOptionIncludingWindow, wid);
        list && !list->empty()) {
        card.cgWindowInfo = platform::SharedValueDict::of(list->front());
    }

    const double thumbHeight = thumbnailCanvasHeight();
    const double canvasScale = thumbnailCanvasScale();
    // There is no picture yet, so a null image is passed and the size has to come from the card.
    // It serves only to work out the request; the source size is taken again from the real capture
    // below.
    const QSizeF points = thumbnailSourceSize(QImage(), card);
    const PixelSize request =
        capturePixelSize(line.optionalNumber(key("scale")), points.width(), points.height(), thumbHeight, mode);
    // Through the window server, as the capture path's fall-back takes it: the window's own look (a
    // margin, transparency), scaled down to the request and never up.
    const std::optional<QImage> captured = SkyLight::captureWindowImage(
        wid, request.width, request.height, false, false, rawValue(resolvedCaptureQuality(CaptureQuality::setting)));

    // The request is printed even when the capture fails, so the output still shows what was asked
    // for.
    OutputLine out(key("result"));
    out.add(key("command"), key("fit"));
    out.add(key("wid"), static_cast<qint64>(wid));
    out.add(key("request"), pair(request.width, request.height));
    if (!captured) {
        // The same keys as on success, all null, so a reader of the output finds them in either
        // case.
        for (const char* name : {"capture", "trimmed", "canvas", "rect", "pointSize"}) out.add(key(name), QJsonValue());
        ctx.write(out);
        return;
    }
    const QImage& shot = *captured;
    const QSizeF source = thumbnailSourceSize(shot, card);
    // Worked out for the report: fitImage below is given the untrimmed shot.
    const std::optional<QImage> trimmed = trimTransparentBorders(shot);
    const std::optional<QImage> fitted =
        fitImage(shot, mode, source.width(), source.height(), thumbnailCanvasWidth, thumbHeight, canvasScale);

    out.add(key("capture"), pair(shot.width(), shot.height()));
    out.add(key("trimmed"), trimmed ? QJsonValue(pair(trimmed->width(), trimmed->height())) : QJsonValue());
    if (fitted && trimmed) {
        // Repeats the calculation with the arguments fitImage was given, because fitImage returns
        // only the finished picture. The two calls here and the one above must keep the same mode,
        // source size, canvas and scale, or the printed rect will not describe the picture.
        const PixelSize drawn =
            fittedPixelSize(mode, source.width(), source.height(), thumbnailCanvasWidth, thumbHeight, canvasScale);
        const QRectF rect = fitDrawingRect(mode, source.width(), source.height(), thumbnailCanvasWidth, thumbHeight,
                                           canvasScale, fitted->size(), QSize(drawn.width, drawn.height));
        // canvas is in pixels, while pointSize divides by the image's device pixel ratio: 400
        // pixels at a ratio of 2 are 200 points.
        out.add(key("canvas"), pair(fitted->width(), fitted->height()));
        out.add(key("rect"), QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()});
        out.add(key("pointSize"), pair(fitted->deviceIndependentSize().width(), fitted->deviceIndependentSize().height()));
    } else {
        // With no fitted or no trimmed picture there is no canvas to describe, and pointSize falls
        // back to that of the raw capture.
        out.add(key("canvas"), QJsonValue());
        out.add(key("rect"), QJsonValue());
        out.add(key("pointSize"), pair(shot.deviceIndependentSize().width(), shot.deviceIndependentSize().height()));
    }
    ctx.write(out);
});

} // namespace

} // namespace velmor::scenario
