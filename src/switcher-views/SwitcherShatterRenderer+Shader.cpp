// The two shader stages, in single precision as a GPU runs them.

#include "switcher-views/SwitcherShatterRenderer.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

using Float2 = SwitcherShatterRenderer::Float2;

float fract(float x) { return x - std::floor(x); }
float mix(float a, float b, float t) { return a + (b - a) * t; }
float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
Float2 operator+(Float2 a, Float2 b) { return {a.x + b.x, a.y + b.y}; }
Float2 operator-(Float2 a, Float2 b) { return {a.x - b.x, a.y - b.y}; }
Float2 operator*(Float2 a, float s) { return {a.x * s, a.y * s}; }
Float2 operator+(Float2 a, float s) { return {a.x + s, a.y + s}; }

// Counter-clockwise for a positive angle.
Float2 rotate(Float2 p, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

} // namespace

float SwitcherShatterRenderer::hash21(Float2 p)
{
    Float2 q{fract(p.x * 123.34f), fract(p.y * 345.45f)};
    const Float2 shifted = q + 34.345f;
    q = q + (q.x * shifted.x + q.y * shifted.y);
    return fract(q.x * q.y);
}

SwitcherShatterRenderer::VertexOut SwitcherShatterRenderer::vertexStage(const Vertex& in, const Uniforms& u)
{
    Float2 pos = in.position;
    float alpha = 1;
    if (u.effectKind < 0.5f && u.time >= 0) {
        const Float2 seed{in.col, in.row};
        // Where the cell lies on the card: 0…1 left→right and bottom→top.
        const float nx = clamp01((in.col - u.padCols) / std::max(u.cardCols - 1, 1.0f));
        const float ny = clamp01((in.row - u.padRows) / std::max(u.cardRows - 1, 1.0f));

        // Progress from the vanishing corner and the main direction of flight.
        float p = nx;
        Float2 d{1, 0};
        if (u.directionKind < 0.5f) {
            p = (nx + (1 - ny)) * 0.5f;
            d = {0.7071f, -0.7071f};
        } else if (u.directionKind > 1.5f) {
            p = (nx + ny) * 0.5f;
            d = {0.7071f, 0.7071f};
        }

        // The cells nearest the corner leave first; the last starts at 0.55 ÷ 1.5 of the duration
        // and every flight lasts 0.95 ÷ 1.5 of it, so all are gone at the end.
        const float delay = p * u.animDuration * (0.55f / 1.5f);
        const float lt = clamp01((u.time - delay) / (u.animDuration * (0.95f / 1.5f)));
        if (lt > 0) {
            const float flyEase = 1 - (1 - lt) * (1 - lt) * (1 - lt);
            const float h = hash21(seed + 3.7f);
            // Scatter around the main direction, always keeping a rightward part; `left` only upwards.
            const float j = u.directionKind < 0.5f   ? mix(-0.55f, 0.10f, h)
                            : u.directionKind > 1.5f ? mix(-0.10f, 0.55f, h)
                                                     : h * 0.75f;
            const Float2 f = rotate(d, j);
            const float dist = mix(55, 150, hash21(seed + 5.3f)) * flyEase;
            const float s = mix(1, 0.1f, lt);
            const float a = mix(-1.4f, 1.4f, hash21(seed + 11.7f)) * flyEase;
            const Float2 rel = rotate(pos - in.cellCenter, a) * s;
            pos = in.cellCenter + rel + f * dist;
            alpha = 1 - lt;
        }
    }
    VertexOut out;
    const auto& m = u.projection;
    for (int row = 0; row < 4; ++row) out.position[size_t(row)] = m[size_t(row)] * pos.x + m[size_t(4 + row)] * pos.y + m[size_t(12 + row)];
    out.texCoord = in.texCoord;
    out.alpha = alpha;
    return out;
}

SwitcherShatterRenderer::WipeBand::WipeBand(const Uniforms& u)
    : active(u.effectKind > 0.5f && u.time >= 0), u0(u.cardU0), perU(1 / std::max(u.cardU1 - u.cardU0, 0.0001f)),
      v0(u.cardV0), perV(1 / std::max(u.cardV1 - u.cardV0, 0.0001f)), aspect(u.cardAspect),
      perDiagonal(1 / (1 + u.cardAspect)), direction(u.directionKind), perBand(1 / u.wipeBandU)
{
    float t = u.time / std::max(u.animDuration, 0.0001f);
    t = t < 0.5f ? 2 * t * t : 1 - (-2 * t + 2) * (-2 * t + 2) * 0.5f;
    front = t * (1 + u.wipeBandU) - u.wipeBandU;
}

SwitcherShatterRenderer::WipeBand::Cover SwitcherShatterRenderer::WipeBand::cover(Float2 min, Float2 max) const
{
    if (!active) return Cover::kept;
    // Each place on the card moves one way with each coordinate, and the progress is linear in
    // both: its extremes lie at the box's corners.
    const auto [x0, x1] = std::minmax({std::clamp((min.x - u0) * perU, 0.0f, 1.0f), std::clamp((max.x - u0) * perU, 0.0f, 1.0f)});
    const auto [y0, y1] = std::minmax({std::clamp((min.y - v0) * perV, 0.0f, 1.0f) * aspect,
                                       std::clamp((max.y - v0) * perV, 0.0f, 1.0f) * aspect});
    auto progress = [&](float cx, float cy) {
        if (direction < 0.5f) return (cx + cy) * perDiagonal;
        if (direction > 1.5f) return (cx + (aspect - cy)) * perDiagonal;
        return cx;
    };
    const float corners[4] = {progress(x0, y0), progress(x0, y1), progress(x1, y0), progress(x1, y1)};
    const auto [lowest, highest] = std::minmax({(corners[0] - front) * perBand, (corners[1] - front) * perBand,
                                                (corners[2] - front) * perBand, (corners[3] - front) * perBand});
    constexpr float kMargin = 1e-3f;
    if (highest < -kMargin) return Cover::cleared;
    if (lowest > 1 + kMargin) return Cover::kept;
    return Cover::varies;
}

float SwitcherShatterRenderer::fragmentAlpha(Float2 texCoord, float alpha, const Uniforms& u)
{
    return WipeBand(u).alpha(texCoord, alpha);
}

} // namespace velmor
