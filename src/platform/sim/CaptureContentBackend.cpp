/*
 * Answers screen-capture requests out of the simulated world. A request takes its scripted fault
 * at once, on the caller's thread, then waits out the fault's cost on a global queue. There
 * shareableContentNow or screenshotNow works out the answer and records it, and the completion
 * receives it. Pictures are rendered from values copied out of the world. Queued requests hold
 * only a weak handle of the desktop and end without calling the completion once it has expired.
 * Streams are tracked by weak pointers under a mutex of their own.
 */
#include "platform/sim/CaptureContentBackend.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/WindowRenderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmor::sim {

using platform::Value;
using platform::ValueDict;

namespace {

const QString kService = QStringLiteral("capture");

// A fault value on captureImage that makes the frame's pixel buffer unreadable for the conversion.
const QString kUnconvertible = QStringLiteral("unconvertible");
// Reported as the sample's format in place of the requested one when a fault carries
// kUnconvertible; the image itself stays the same.
constexpr uint32_t kPixelFormatYUV = 0x34323076; // '420v'

// Only the declined code has wording of its own; other codes are put into the text, so -3802 gives
// "capture failed (-3802)".
capture::CaptureError errorOf(int code)
{
    return {code, code == capture::kUserDeclinedError
                      ? QStringLiteral("The user declined TCCs for application, window, display capture")
                      : QStringLiteral("capture failed (%1)").arg(code)};
}

// A window is also dropped when its app is no longer live, even if the window itself was not
// marked closed.
bool listedInContent(const World& world, const Window& w)
{
    const App* app = world.liveApp(w.pid);
    return !w.closed && app != nullptr;
}

} // namespace

// Returns a copy, so the look can be used after the world access ends. A closed window counts as
// gone even while the world still has an entry for it.
std::optional<CaptureLook> CaptureContentBackend::lookOf(uint32_t wid) const
{
    return desktop.withWorld([&](const World& world) -> std::optional<CaptureLook> {
        const Window* w = world.window(wid);
        if (!w || w->closed) return std::nullopt;
        return w->captureLook;
    });
}

std::optional<uint64_t> CaptureContentBackend::contentGeneration(uint32_t windowID)
{
    return desktop.withWorld([&](const World& world) -> std::optional<uint64_t> {
        const Window* w = world.window(windowID);
        if (!w || w->closed) return std::nullopt;
        return w->contentGeneration;
    });
}

void CaptureContentBackend::setContentChangeHandler(std::function<void(uint32_t windowID)> handler)
{
    // An empty function is stored as a null pointer, so contentChanged needs no check beyond the
    // pointer itself.
    changeHandler = handler ? std::make_shared<const std::function<void(uint32_t)>>(std::move(handler)) : nullptr;
}

void CaptureContentBackend::contentChanged(uint32_t windowID)
{
    if (!changeHandler) return;
    // The task captures the handler and not this, so it does not depend on the backend still
    // existing when main gets to it.
    dispatch::main().async([handler = changeHandler, windowID] { (*handler)(windowID); });
}

std::optional<QImage> CaptureContentBackend::windowFrame(uint32_t wid, QSize canvasSize, bool preservesAspectRatio) const
{
    struct Look {
        bool found = false;
        QSize native;
        CaptureLook look;
    };
    // Only the size and the look are taken out of the world here; the slower rendering happens
    // after the access has ended.
    const Look look = desktop.withWorld([&](const World& world) {
        Look out;
        const Window* w = world.window(wid);
        if (!w || w->closed) return out;
        const Display* d = world.displayOfWindow(*w);
        const double scale = d ? d->scale : 1;
        out.found = true;
        // The frame is scaled to the display's pixels and truncated: 980x640 at scale 2 gives
        // 1960x1280. The minimum of 1 also keeps the divisions below from dividing by zero.
        out.native = QSize(std::max(1, int(w->frame.width * scale)), std::max(1, int(w->frame.height * scale)));
        out.look = w->captureLook;
        return out;
    });
    if (!look.found) return std::nullopt;
    const QSize canvas(std::max(1, canvasSize.width()), std::max(1, canvasSize.height()));
    QSize drawn = canvas;
    if (preservesAspectRatio) {
        // The smaller ratio lets the whole picture fit. For a 1960x1280 window on an 800x600
        // canvas it is min(0.408, 0.469), so the picture is drawn at 800x522. Clamping stops
        // rounding from exceeding the canvas or reaching 0 on a very thin window.
        const double s = std::min(double(canvas.width()) / look.native.width(),
                                  double(canvas.height()) / look.native.height());
        drawn = QSize(std::clamp(int(std::lround(look.native.width() * s)), 1, canvas.width()),
                      std::clamp(int(std::lround(look.native.height() * s)), 1, canvas.height()));
    }
    // The look's margin is measured at native size and must shrink with the picture: a margin of
    // 20 drawn at 800 of 1960 pixels becomes 8. The width alone sets this factor, even when the
    // aspect is not kept.
    const double marginScale = double(drawn.width()) / look.native.width();
    const QImage picture = WindowRenderer::render(wid, drawn,
                                                  {.transparentMargin = int(std::lround(look.look.renderMargin * marginScale)),
                                                   .transparent = look.look.renderTransparent,
                                                   .variant = look.look.renderVariant});
    QImage frame(canvas, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    {
        QPainter p(&frame);
        // Source mode writes the picture's pixels, alpha included, over the fill instead of
        // blending them with it.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Centres the picture: 522 rows on a canvas of 600 leave 39 above and 39 below. With an
        // odd remainder the extra pixel falls on the right or bottom.
        p.drawImage(QPoint((canvas.width() - drawn.width()) / 2, (canvas.height() - drawn.height()) / 2), picture);
    }
    return frame;
}

capture::ShareableContentResult CaptureContentBackend::shareableContentNow(bool excludeDesktopWindows,
                                                                          bool onScreenWindowsOnly,
                                                                          const std::optional<FaultAnswer>& answer)
{
    const Desktop::Call call{kService, QStringLiteral("getShareableContent"), {}, std::nullopt, std::nullopt, false};
    capture::ShareableContentResult result;
    if (answer) {
        // Whatever its kind, a scripted answer fails the query; only a status answer brings its
        // own code. The world is not consulted, so the shareableMissing counts stay as they are.
        result.error = errorOf(answer->kind == FaultAnswer::Kind::status ? answer->status : -3802);
    } else {
        // Needs mutate and not withWorld, because a query uses up the windows' shareableMissing
        // counts.
        result = desktop.mutate([&](World& world, Effects&) {
            capture::ShareableContentResult out;
            if (!world.screenRecording) {
                out.error = errorOf(capture::kUserDeclinedError);
                return out;
            }
            // From here on the query has succeeded: with no window to list, the content is present
            // but empty, which differs from a refusal.
            out.content.emplace();
            for (Window& w : world.windows) {
                if (!listedInContent(world, w)) continue;
                CaptureLook& look = w.captureLook;
                // When set, the window is left out of the list, and its shareableMissing count is
                // not touched.
                if (look.shareableAlways) continue;
                // Counts the queries that still leave the window out: at 2 it is absent from the
                // next two and can appear in the third. This comes before the filters below, so a
                // query that would have filtered the window out uses up one as well.
                if (look.shareableMissing > 0) {
                    --look.shareableMissing;
                    continue;
                }
                const bool onScreen = world.isOnScreen(w);
                if (onScreenWindowsOnly && !onScreen) continue;
                // Layers below 0 are what this query treats as desktop windows; layer 0 and above
                // stay in.
                if (excludeDesktopWindows && w.layer < 0) continue;
                capture::ShareableWindow entry{w.wid, w.pid, w.title, look.shareableFrame.value_or(w.frame), onScreen};
                out.content->windows.push_back(entry);
                if (look.shareableTwice) out.content->windows.push_back(entry);
            }
            return out;
        });
    }
    // The recorded result is the number of entries, with a window listed twice counted twice, or
    // the error code on failure.
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("excludeDesktopWindows"), Value(excludeDesktopWindows)},
                             {QStringLiteral("onScreenWindowsOnly"), Value(onScreenWindowsOnly)}};
        },
        result.content ? Value(static_cast<long long>(result.content->windows.size()))
                       : Value(static_cast<long long>(result.error ? result.error->code : 0)));
    return result;
}

// A status answer fails the capture and a none answer leaves both sample and error empty. Other
// answers still go through the normal render, where their value can only change the reported pixel
// format.
capture::ScreenshotResult CaptureContentBackend::screenshotNow(const capture::ShareableWindow& window,
                                                              const capture::ScreenshotConfiguration& configuration,
                                                              const std::optional<FaultAnswer>& answer)
{
    const Desktop::Call call{kService, QStringLiteral("captureImage"), {}, std::nullopt, window.windowID, false};
    capture::ScreenshotResult result;
    bool unconvertible = false;
    if (answer && answer->kind == FaultAnswer::Kind::status) {
        result.error = errorOf(answer->status);
    } else if (answer && answer->kind == FaultAnswer::Kind::none) {
        // Neither a frame nor an error, against the contract.
    } else {
        unconvertible = answer && answer->value.asString() == kUnconvertible;
        const std::optional<CaptureLook> look = lookOf(window.windowID);
        std::optional<QImage> frame;
        if (look && !look->renderNoBuffer)
            frame = windowFrame(window.windowID, QSize(configuration.width, configuration.height),
                                configuration.preservesAspectRatio);
        // The look and the frame come from separate reads of the world, so the window may close
        // between them. A frame missing for that reason is reported like a missing look.
        if (!look || (!look->renderNoBuffer && !frame)) {
            result.error = errorOf(-3815); // the window is gone
        } else {
            // With renderNoBuffer the frame is still empty here: the caller gets a sample without
            // an image, and no error. It is recorded as "noBuffer", the same as a none answer.
            result.sample = capture::SampleBuffer{std::move(frame),
                                                  unconvertible ? kPixelFormatYUV : configuration.pixelFormat};
        }
    }
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("wid"), Value(window.windowID)},
                             {QStringLiteral("width"), Value(configuration.width)},
                             {QStringLiteral("height"), Value(configuration.height)}};
        },
        result.error ? Value(static_cast<long long>(result.error->code))
                     : Value(result.sample && result.sample->imageBuffer ? QStringLiteral("frame")
                                                                         : QStringLiteral("noBuffer")));
    return result;
}

void CaptureContentBackend::getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                                                std::function<void(capture::ShareableContentResult)> completion)
{
    // Taken when the request is made, not when it is answered, so the costs do not affect which
    // request gets which fault. A later request with a smaller cost can still answer first.
    const Faults::Hit hit = desktop.faults().take(kService, QStringLiteral("getShareableContent"));
    std::weak_ptr<Desktop*> alive = desktop.aliveHandle();
    dispatch::global(dispatch::QoS::userInitiated)
        .asyncAfter(hit.cost, [this, alive, hit, excludeDesktopWindows, onScreenWindowsOnly,
                               completion = std::move(completion)] {
            // Must come before any use of this, since the backend may be gone along with the
            // desktop. A caller therefore cannot count on its completion running during teardown.
            if (alive.expired()) return;
            completion(shareableContentNow(excludeDesktopWindows, onScreenWindowsOnly, hit.answer));
        });
}

void CaptureContentBackend::captureSampleBuffer(const capture::ShareableWindow& window,
                                                const capture::ScreenshotConfiguration& configuration,
                                                std::function<void(capture::ScreenshotResult)> completion)
{
    const Faults::Hit hit =
        desktop.faults().take(kService, QStringLiteral("captureImage"), {}, std::nullopt, window.windowID);
    // The window and configuration are copied into the task because the caller's references may
    // not outlive the delay. The picture is looked up by window id when the delay ends, so it
    // shows the window as it is then.
    std::weak_ptr<Desktop*> alive = desktop.aliveHandle();
    dispatch::global(dispatch::QoS::userInitiated)
        .asyncAfter(hit.cost, [this, alive, hit, window, configuration, completion = std::move(completion)] {
            if (alive.expired()) return;
            completion(screenshotNow(window, configuration, hit.answer));
        });
}

std::shared_ptr<capture::WindowStream> CaptureContentBackend::makeStream(const capture::ShareableWindow& window,
                                                                        const capture::StreamConfiguration& configuration,
                                                                        std::weak_ptr<capture::StreamOutput> delegate)
{
    auto stream = std::make_shared<SimWindowStream>(desktop, *this, window, configuration, std::move(delegate));
    std::lock_guard lock(streamsMutex);
    // Clears out dead entries so that the list does not grow with each stream ever made. As only
    // weak pointers are kept, the caller must hold on to the returned stream.
    std::erase_if(madeStreams, [](const std::weak_ptr<SimWindowStream>& s) { return s.expired(); });
    madeStreams.push_back(stream);
    return stream;
}

std::vector<SimWindowStream::State> CaptureContentBackend::streams() const
{
    // Strong pointers are gathered under the lock and state() is called after its release. A
    // stream whose last owner lets go meanwhile is then destroyed here without streamsMutex held.
    std::vector<std::shared_ptr<SimWindowStream>> alive;
    {
        std::lock_guard lock(streamsMutex);
        for (const std::weak_ptr<SimWindowStream>& weak : madeStreams)
            if (std::shared_ptr<SimWindowStream> s = weak.lock()) alive.push_back(std::move(s));
    }
    std::vector<SimWindowStream::State> out;
    for (const std::shared_ptr<SimWindowStream>& s : alive) out.push_back(s->state());
    return out;
}

} // namespace velmor::sim
