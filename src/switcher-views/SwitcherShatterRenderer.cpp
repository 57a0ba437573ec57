/*
 * Turns a snapshot of a closing card into a grid of textured cells and plays it frame by frame.
 * The work comes in two stages: `prepare`, which belongs on the prepare queue because it uses the
 * caches without a lock, gathers device, pipeline, texture, buffers and uniforms into `Parts`, and
 * the main queue then builds the renderer and its layer from them. The geometry stays fixed after
 * that. Each frame only changes the time in the uniforms, writes them to their buffer, encodes
 * into the layer's next drawable and presents it.
 */
#include "switcher-views/SwitcherShatterRenderer.h"

#include "platform/graphics/RenderLayer.h"
#include "platform/graphics/Rendering.h"
#include "services/AppLog.h"
#include "services/AppServices.h"
#include "switcher-views/SwitcherCloseEffectEvent.h"
#include "switcher-views/SwitcherCloseEffectView.h"
#include "switcher-views/SwitcherShatterDriver.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// The device, command queue and pipeline, kept for every later effect once made. Read and written
// only on the prepare queue.
struct PrepareCaches {
    std::shared_ptr<const graphics::RenderDevice> cachedDevice;
    std::shared_ptr<const graphics::RenderCommandQueue> cachedCommandQueue;
    std::shared_ptr<const graphics::RenderPipeline> cachedPipeline;
};

// One per composition root, so that no test sees another's caches.
struct PrepareContext {
    dispatch::Queue queue =
        dispatch::queue(QStringLiteral("com.vorn.switcher.shatter.prepare"), dispatch::QoS::userInitiated);
    std::shared_ptr<PrepareCaches> caches = std::make_shared<PrepareCaches>();
};

const graphics::RenderPipelineDescriptor kPipeline{QStringLiteral("shatter_vertex"), QStringLiteral("shatter_fragment")};

// The snapshot in the texture's layout: premultiplied BGRA at the image's own pixel size.
std::optional<QImage> makeTexture(const graphics::RenderDevice& device, const QImage& image)
{
    if (image.isNull()) return std::nullopt;
    std::optional<QImage> texture = graphics::makeTexture(device, image.size());
    if (!texture) return std::nullopt;
    QPainter painter(&*texture);
    if (!painter.isActive()) return std::nullopt;
    // Source mode replaces the texels, alpha included, instead of blending the snapshot over what
    // the new texture holds.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The target rectangle is given in pixels, so an image with a device pixel ratio other than 1
    // still fills the texture one to one.
    painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
    // Ended by hand because the painter would otherwise still be active on the texture while it is
    // moved into the return value.
    painter.end();
    return texture;
}

// Reports a failed preparation as a null renderer. It goes through the main queue, so the caller
// hears of failure on the same queue as of success.
void completeLater(SwitcherShatterRenderer::PrepareCompletion completion)
{
    dispatch::main().async([completion = std::move(completion)] { completion(nullptr); });
}

} // namespace

dispatch::Queue SwitcherShatterRenderer::prepareQueue() { return AppServices::current().shared<PrepareContext>().queue; }

// --- The maths of the preparation ---

SwitcherShatterRenderer::Grid SwitcherShatterRenderer::gridFor(const QRectF& gridRect)
{
    const auto width = float(gridRect.width());
    const auto height = float(gridRect.height());
    Grid grid;
    // The count is rounded first and the cells are then stretched to fill the rectangle exactly.
    // If `kCellSize` were 8, a width of 100 would give 12.5, rounded to 13 cells about 7.69 wide.
    // The minimum of 1 keeps the divisions below from dividing by zero for a tiny or empty
    // rectangle.
    grid.cols = std::max(1, int(std::round(width * (1 / kCellSize))));
    grid.rows = std::max(1, int(std::round(height * (1 / kCellSize))));
    grid.cellWidth = width / float(grid.cols);
    grid.cellHeight = height / float(grid.rows);
    grid.origin = {float(gridRect.x()), float(gridRect.y())};
    return grid;
}

// Emits four vertices per cell, column by column, so cell (c, r) starts at vertex (c * rows + r) *
// 4. Neighbours share no vertices, since each cell has its own centre, column and row and must be
// able to fly apart from the rest. `makeIndices` relies on the corner order: bottom left, bottom
// right, top right, top left.
std::vector<SwitcherShatterRenderer::Vertex> SwitcherShatterRenderer::makeGrid(const Grid& grid)
{
    std::vector<Vertex> vertices;
    vertices.reserve(size_t(grid.cols) * size_t(grid.rows) * 4);
    for (int c = 0; c < grid.cols; ++c) {
        const float xLeft = grid.origin.x + grid.cellWidth * float(c);
        const float xRight = xLeft + grid.cellWidth;
        const float uLeft = float(c) / float(grid.cols);
        // Worked out from the whole number c + 1, so it equals the next column's `uLeft` exactly
        // and the last column ends at exactly 1.
        const float uRight = float(c + 1) / float(grid.cols);
        for (int r = 0; r < grid.rows; ++r) {
            const float yBottom = grid.origin.y + grid.cellHeight * float(r);
            const float yTop = yBottom + grid.cellHeight;
            // Row 0 lies at the bottom and takes the bottom of the snapshot: texture rows run from the top.
            const float vBottom = 1 - float(r) / float(grid.rows);
            const float vTop = 1 - float(r + 1) / float(grid.rows);
            // All four corners carry the same centre, column and row. The vertex stage turns and
            // shrinks them about that centre and seeds its scatter with column and row, so a cell
            // keeps its shape in flight.
            const Float2 centre{(xLeft + xRight) / 2, (yBottom + yTop) / 2};
            const auto col = float(c);
            const auto row = float(r);
            vertices.push_back({{xLeft, yBottom}, {uLeft, vBottom}, centre, col, row});
            vertices.push_back({{xRight, yBottom}, {uRight, vBottom}, centre, col, row});
            vertices.push_back({{xRight, yTop}, {uRight, vTop}, centre, col, row});
            vertices.push_back({{xLeft, yTop}, {uLeft, vTop}, centre, col, row});
        }
    }
    return vertices;
}

// Splits each cell into two triangles along the diagonal from its first to its third corner; cell
// 1 gives 4, 5, 6 and 4, 6, 7. Triangles are drawn in this order, so where flying cells overlap,
// the later cell lies on top.
std::vector<uint32_t> SwitcherShatterRenderer::makeIndices(const Grid& grid)
{
    std::vector<uint32_t> indices;
    const size_t cells = size_t(grid.cols) * size_t(grid.rows);
    indices.reserve(cells * 6);
    for (size_t cell = 0; cell < cells; ++cell) {
        const auto a = uint32_t(cell * 4);
        for (uint32_t i : {a, a + 1, a + 2, a, a + 2, a + 3}) indices.push_back(i);
    }
    return indices;
}

// Stored column by column, as the vertex stage reads it. It maps a view with its origin at the
// bottom left to -1…1 on both axes: in a view 400 wide, x = 100 becomes 100 * 2 / 400 - 1 = -0.5.
std::array<float, 16> SwitcherShatterRenderer::orthographicProjection(float width, float height)
{
    return {2 / width, 0, 0, 0, //
            0, 2 / height, 0, 0, //
            0, 0, -1, 0,         //
            -1, -1, 0, 1};
}

SwitcherShatterRenderer::Uniforms SwitcherShatterRenderer::makeUniforms(const QRectF& g, const QRectF& c,
                                                                        const QSizeF& viewSize, const Grid& grid,
                                                                        Mode mode, double baseDuration)
{
    const float w = grid.cellWidth;
    const float h = grid.cellHeight;
    Uniforms u;
    u.projection = orthographicProjection(float(viewSize.width()), float(viewSize.height()));
    // A negative time is the still state, in which no cell moves and the wipe's band is off.
    u.time = -1;
    u.cols = float(grid.cols);
    u.rows = float(grid.rows);
    // Padding and card size are counted in cells and may be fractional: a card 30 to the right of
    // the grid's edge, with cells 10 wide, has a `padCols` of 3.
    u.padCols = float(c.x() - g.x()) / w;
    u.cardCols = float(c.width()) / w;
    u.padRows = float(c.y() - g.y()) / h;
    u.cardRows = float(c.height()) / h;
    // The shader tells the direction codes apart by the thresholds 0.5 and 1.5, and the effects by
    // 0.5.
    u.directionKind = float(code(mode.direction));
    u.effectKind = mode.effect == Mode::Effect::wipe ? 1 : 0;
    // The factor 1.5 belongs with the vertex stage's 0.55 ÷ 1.5 and 0.95 ÷ 1.5: for a base of 1
    // second the last cell leaves at 0.55 and is gone at 1.5.
    u.animDuration = float(baseDuration * 1.5);
    u.wipeBandU = kWipeBandU;
    // A fraction of the grid's width, the same measure as the texture's u, because the snapshot
    // spans the whole grid: 30 into a grid 300 wide gives 0.1.
    u.cardU0 = float((c.x() - g.x()) / g.width());
    u.cardV0 = float((c.y() - g.y()) / g.height());
    u.cardU1 = float((c.x() + c.width() - g.x()) / g.width());
    u.cardV1 = float((c.y() + c.height() - g.y()) / g.height());
    // Lets the wipe measure heights in card widths, so that a diagonal band runs at 45 degrees
    // whatever the card's shape.
    u.cardAspect = float(c.height() / c.width());
    return u;
}

// --- Preparation ---

void SwitcherShatterRenderer::prepare(const QImage& snapshot, Mode mode, const QRectF& gridRect,
                                      const QSizeF& viewSize, double baseDuration, const QRectF& cardRect,
                                      double scale, PrepareCompletion completion)
{
    // A reference of its own keeps the caches alive until the preparation ends.
    const std::shared_ptr<PrepareCaches> caches = AppServices::current().shared<PrepareContext>().caches;

    // 1. Device and command queue.
    std::shared_ptr<const graphics::RenderDevice> device =
        caches->cachedDevice ? caches->cachedDevice : graphics::systemDefaultDevice();
    std::shared_ptr<const graphics::RenderCommandQueue> queue =
        caches->cachedCommandQueue ? caches->cachedCommandQueue
        : device                   ? graphics::makeCommandQueue(device)
                                   : nullptr;
    if (!device || !queue) {
        appLog(QStringLiteral("[关闭特效] Metal 设备/命令队列不可用，放弃 GPU 崩解"));
        completeLater(std::move(completion));
        return;
    }
    // Stored before the pipeline is built, so a failed build does not cost the next effect its
    // device and queue.
    caches->cachedDevice = device;
    caches->cachedCommandQueue = queue;

    // 2. Pipeline; a failed build leaves the cache empty, so the next effect builds again.
    std::shared_ptr<const graphics::RenderPipeline> pipeline = caches->cachedPipeline;
    if (!pipeline) {
        auto built = graphics::makeRenderPipeline(device, kPipeline);
        if (const QString* error = std::get_if<QString>(&built)) {
            appLog(QStringLiteral("[关闭特效] Metal 管线编译失败：") + *error);
            completeLater(std::move(completion));
            return;
        }
        pipeline = std::get<0>(built);
        caches->cachedPipeline = pipeline;
    }

    // 3. Texture.
    std::optional<QImage> texture = makeTexture(*device, snapshot);
    if (!texture) {
        appLog(QStringLiteral("[关闭特效] Metal 纹理上传失败，放弃 GPU 崩解"));
        completeLater(std::move(completion));
        return;
    }

    // 4, 5. Grid, geometry and buffers.
    const Grid grid = gridFor(gridRect);
    const std::vector<Vertex> vertices = makeGrid(grid);
    const std::vector<uint32_t> indices = makeIndices(grid);
    std::optional<graphics::RenderBuffer> vertexBuffer =
        graphics::makeBuffer(*device, vertices.data(), vertices.size() * sizeof(Vertex));
    std::optional<graphics::RenderBuffer> indexBuffer =
        graphics::makeBuffer(*device, indices.data(), indices.size() * sizeof(uint32_t));
    // Only the space is reserved here; `renderFrame` writes the contents before each encode.
    std::optional<graphics::RenderBuffer> uniformBuffer = graphics::makeBuffer(*device, nullptr, sizeof(Uniforms));
    if (!vertexBuffer || !indexBuffer || !uniformBuffer) {
        appLog(QStringLiteral("[关闭特效] Metal 几何缓冲分配失败 shard=%1").arg(grid.cols * grid.rows));
        completeLater(std::move(completion));
        return;
    }

    // 6. Uniforms and duration.
    Parts parts;
    // Must equal `animDuration` in the uniforms: `renderFrame` clamps the time to this value, and
    // a smaller one would stop the cells before they are gone.
    parts.animationDuration = baseDuration * 1.5;
    parts.device = device;
    parts.commandQueue = queue;
    parts.pipeline = pipeline;
    parts.texture = std::move(*texture);
    parts.vertexBuffer = std::move(*vertexBuffer);
    parts.indexBuffer = std::move(*indexBuffer);
    parts.indexCount = int(indices.size());
    parts.uniformBuffer = std::move(*uniformBuffer);
    parts.uniforms = makeUniforms(gridRect, cardRect, viewSize, grid, mode, baseDuration);
    parts.viewSize = viewSize;
    parts.scale = scale;

    // 7. The renderer and its layer are made on main.
    dispatch::main().async([parts = std::move(parts), completion = std::move(completion)]() mutable {
        // The completion receives the only reference, so a renderer it does not keep is destroyed
        // as soon as it returns.
        completion(std::make_shared<SwitcherShatterRenderer>(Passkey{}, std::move(parts)));
    });
}

SwitcherShatterRenderer::SwitcherShatterRenderer(Passkey, Parts parts)
    : animationDuration(parts.animationDuration),
      metalLayer(std::make_shared<graphics::RenderLayer>()),
      commandQueue(std::move(parts.commandQueue)),
      pipeline(std::move(parts.pipeline)),
      texture(std::move(parts.texture)),
      vertexBuffer(std::move(parts.vertexBuffer)),
      indexBuffer(std::move(parts.indexBuffer)),
      indexCount(parts.indexCount),
      uniformBuffer(std::move(parts.uniformBuffer)),
      uniforms(parts.uniforms)
{
    metalLayer->device = std::move(parts.device);
    metalLayer->framebufferOnly = true;
    // `encode` clears to transparent, and what lies behind the layer has to show where cells have
    // left.
    metalLayer->isOpaque = false;
    metalLayer->contentsScale = parts.scale;
    metalLayer->frame = QRectF(0, 0, parts.viewSize.width(), parts.viewSize.height());
    metalLayer->masksToBounds = false;
}

SwitcherShatterRenderer::~SwitcherShatterRenderer()
{
    // A running renderer that goes away stops being animated. The driver may be gone already when
    // the whole system is torn down.
    if (!started || isCancelled || !AppServices::exists()) return;
    if (auto* driver = AppServices::current().existing<SwitcherShatterDriver>()) driver->remove(this);
}

// --- Drawing ---

void SwitcherShatterRenderer::attach(SwitcherCloseEffectView& view, Completion completion)
{
    view.addRenderLayer(metalLayer);
    renderFrame(-1, std::move(completion));
}

void SwitcherShatterRenderer::renderFrame(float time, Completion completion)
{
    // Any negative time becomes the still frame, while 0 already counts as animated. With a
    // duration of 1.5, a time of 1.7 is held at 1.5.
    uniforms.time = time < 0 ? -1.0f : std::clamp(time, 0.0f, float(animationDuration));
    // Has to come before `encode`, which reads the uniforms from the buffer and not from the
    // member.
    uniformBuffer.write(&uniforms, sizeof(Uniforms));

    std::optional<graphics::RenderDrawable> drawable = graphics::nextDrawable(metalLayer);
    if (!drawable) {
        // Without a drawable the completion runs at once, inside this call; on success it waits
        // for the presentation.
        if (completion) completion(false);
        return;
    }
    encode(drawable->texture);
    traceCloseEffect([&] {
        SwitcherCloseEffectEvent event;
        event.renderer = this;
        event.event = QStringLiteral("frame");
        // Printed to the microsecond: the single-precision time carries no more.
        event.fields = {{QStringLiteral("time"), platform::Value(std::round(double(uniforms.time) * 1e6) / 1e6)}};
        return event;
    });

    std::function<void()> presented;
    if (completion) {
        // The weak reference keeps a pending frame from prolonging the renderer's life. If the
        // renderer is gone or cancelled by then, the completion is not called at all, not even
        // with false, so callers must not depend on hearing back.
        presented = [weak = weak_from_this(), completion = std::move(completion)] {
            auto self = weak.lock();
            if (self && !self->isCancelled) completion(true);
        };
    }
    graphics::present(std::move(*drawable), std::move(presented));
}

} // namespace velmor
