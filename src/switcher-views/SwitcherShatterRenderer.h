#pragma once
#include "platform/dispatch/Dispatch.h"
#include "platform/graphics/RenderBuffer.h"
#include "platform/graphics/RenderDevice.h"
#include "platform/graphics/RenderLayer.h"
#include "switcher-views/SwitcherCloseDirection.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class SwitcherCloseEffectView;

// Draws one close effect: the card's snapshot cut into a grid of cells of about 8 points, each two
// triangles, moved and faded per cell for the shatter or erased by a soft band for the wipe. The
// drawing runs on the processor with the maths a GPU pipeline would run: a vertex stage per vertex,
// then every triangle filled with nearest texture samples and premultiplied source-over blending
// into the drawable of the renderer's own layer, which covers the effect panel's whole content view.
//
// Made only by prepare(), which runs on the prepare queue and keeps the device, command queue and
// pipeline for later effects; everything else (attaching, drawing, the presented completions,
// destruction) runs on main. The player sets `started`, `startTime` and `isCancelled`; the shatter
// driver reads them and draws the frames after the first.
class SwitcherShatterRenderer : public std::enable_shared_from_this<SwitcherShatterRenderer> {
public:
    struct Mode {
        enum class Effect { shatter, wipe };
        Effect effect = Effect::shatter;
        SwitcherCloseDirection direction = SwitcherCloseDirection::left;
        static Mode shatter(SwitcherCloseDirection d) { return {Effect::shatter, d}; }
        static Mode wipe(SwitcherCloseDirection d) { return {Effect::wipe, d}; }
        bool operator==(const Mode&) const = default;
    };

    struct Float2 {
        float x = 0;
        float y = 0;
        bool operator==(const Float2&) const = default;
    };

    // The shader's uniforms, 128 bytes; all fields after the matrix are single-precision numbers.
    struct Uniforms {
        std::array<float, 16> projection{}; // column-major; content-view points → clip space
        float time = -1;                    // seconds since the start, clamped; −1 for the static frame
        float cols = 0;
        float rows = 0;
        float padCols = 0;  // grid columns covered by the padding left of the card
        float cardCols = 0;
        float padRows = 0;  // grid rows covered by the padding below the card
        float cardRows = 0;
        float directionKind = 0; // 0 topLeft, 1 left, 2 bottomLeft
        float effectKind = 0;    // 0 shatter, 1 wipe
        float animDuration = 0;
        float wipeBandU = 0;
        float cardU0 = 0; // the card's edges in texture coordinates (v grows downwards)
        float cardV0 = 0;
        float cardU1 = 0;
        float cardV1 = 0;
        float cardAspect = 0; // height ÷ width
        bool operator==(const Uniforms&) const = default;
    };

    // One vertex of a cell, 32 bytes.
    struct Vertex {
        Float2 position;   // content-view points, origin bottom left, y up
        Float2 texCoord;   // u left→right, v top→bottom of the snapshot
        Float2 cellCenter; // points
        float col = 0;     // the cell's column and row (row 0 at the bottom)
        float row = 0;
        bool operator==(const Vertex&) const = default;
    };

    // What the vertex stage hands the rasteriser.
    struct VertexOut {
        std::array<float, 4> position{}; // clip space
        Float2 texCoord;
        float alpha = 1;
    };

    struct Grid {
        int cols = 1;
        int rows = 1;
        float cellWidth = 0;
        float cellHeight = 0;
        Float2 origin;
    };

    using Completion = std::function<void(bool presented)>;
    using PrepareCompletion = std::function<void(std::shared_ptr<SwitcherShatterRenderer>)>;

    static constexpr float kWipeBandU = 0.22f;
    static constexpr float kCellSize = 8; // points, about

    // The serial queue the player runs prepare() on ("com.vorn.switcher.shatter.prepare").
    static dispatch::Queue prepareQueue();

    // On the prepare queue. Rectangles are in the content view (origin bottom left, y up; y() is the
    // lower edge): the grid covers the snapshot (the card grown by 30 points on every side). The
    // completion runs exactly once, later, on main, with a new renderer or with none (logged).
    static void prepare(const QImage& snapshot, Mode mode, const QRectF& gridRect, const QSizeF& viewSize,
                        double baseDuration, const QRectF& cardRect, double scale, PrepareCompletion completion);

    // Main thread. Adds the layer to the view and presents the static frame; `completion` gets
    // true once it shows (while this renderer lives and is not cancelled), false at once when it
    // could not be drawn.
    void attach(SwitcherCloseEffectView& view, Completion completion);
    // Main thread. One frame at `time` seconds since the start (negative: the static frame); the
    // completion as for attach.
    void renderFrame(float time, Completion completion = {});

    ~SwitcherShatterRenderer();
    SwitcherShatterRenderer(const SwitcherShatterRenderer&) = delete;
    SwitcherShatterRenderer& operator=(const SwitcherShatterRenderer&) = delete;

    // --- The maths of the preparation, pure ---
    static Grid gridFor(const QRectF& gridRect);
    static std::vector<Vertex> makeGrid(const Grid& grid);
    static std::vector<uint32_t> makeIndices(const Grid& grid);
    static std::array<float, 16> orthographicProjection(float width, float height);
    static Uniforms makeUniforms(const QRectF& gridRect, const QRectF& cardRect, const QSizeF& viewSize,
                                 const Grid& grid, Mode mode, double baseDuration);

    // --- The shader stages, pure ---
    static float hash21(Float2 p);
    static VertexOut vertexStage(const Vertex& in, const Uniforms& uniforms);
    // The fragment's alpha: the interpolated alpha, times the wipe's band after the static frame.
    static float fragmentAlpha(Float2 texCoord, float alpha, const Uniforms& uniforms);
    // The wipe's band for one frame: what fragmentAlpha works out once per frame, so that the
    // rasteriser's per-pixel step is the few operations left.
    class WipeBand {
    public:
        explicit WipeBand(const Uniforms& uniforms);
        bool isActive() const { return active; }
        // What the band does to every texture coordinate in the box [min, max]: gives alpha 0,
        // leaves the alpha as it is, or varies (alpha within a thousandth of 0 or 1 counts as
        // varying, so a pixel's own arithmetic can never land on the other side).
        enum class Cover { cleared, kept, varies };
        Cover cover(Float2 min, Float2 max) const;
        float alpha(Float2 texCoord, float alpha) const
        {
            if (!active) return alpha;
            // Place on the card (the padding takes its nearest edge), y scaled so a diagonal runs at 45°.
            const float cx = std::clamp((texCoord.x - u0) * perU, 0.0f, 1.0f);
            const float cy = std::clamp((texCoord.y - v0) * perV, 0.0f, 1.0f) * aspect;
            float progress = cx;
            if (direction < 0.5f) progress = (cx + cy) * perDiagonal;
            else if (direction > 1.5f) progress = (cx + (aspect - cy)) * perDiagonal;
            return alpha * std::clamp((progress - front) * perBand, 0.0f, 1.0f);
        }

    private:
        // Divisions by a frame's constants are multiplications by their reciprocals.
        bool active = false;
        float u0 = 0, perU = 1, v0 = 0, perV = 1;
        float aspect = 0;
        float perDiagonal = 1;
        float direction = 0;
        float perBand = 1;
        float front = 0;
    };

    // Fields, in order.
    const double animationDuration;
    const std::shared_ptr<graphics::RenderLayer> metalLayer;
    const std::shared_ptr<const graphics::RenderCommandQueue> commandQueue;
    const std::shared_ptr<const graphics::RenderPipeline> pipeline;
    const QImage texture;
    const graphics::RenderBuffer vertexBuffer;
    const graphics::RenderBuffer indexBuffer;
    const int indexCount;
    graphics::RenderBuffer uniformBuffer;
    Uniforms uniforms;
    double startTime = 0;
    bool started = false;
    bool isCancelled = false;

    // Only prepare() can make one.
    class Passkey {
        friend class SwitcherShatterRenderer;
        Passkey() = default;
    };
    struct Parts {
        double animationDuration = 0;
        std::shared_ptr<const graphics::RenderDevice> device;
        std::shared_ptr<const graphics::RenderCommandQueue> commandQueue;
        std::shared_ptr<const graphics::RenderPipeline> pipeline;
        QImage texture;
        graphics::RenderBuffer vertexBuffer{0};
        graphics::RenderBuffer indexBuffer{0};
        int indexCount = 0;
        graphics::RenderBuffer uniformBuffer{0};
        Uniforms uniforms;
        QSizeF viewSize;
        double scale = 1;
    };
    SwitcherShatterRenderer(Passkey, Parts parts);

private:
    // The render pass: clears the drawable and draws every cell.
    void encode(QImage& target) const;
};

static_assert(sizeof(SwitcherShatterRenderer::Uniforms) == 128);
static_assert(offsetof(SwitcherShatterRenderer::Uniforms, time) == 64);
static_assert(offsetof(SwitcherShatterRenderer::Uniforms, cardAspect) == 124);
static_assert(sizeof(SwitcherShatterRenderer::Vertex) == 32);
static_assert(offsetof(SwitcherShatterRenderer::Vertex, row) == 28);

} // namespace velmor
