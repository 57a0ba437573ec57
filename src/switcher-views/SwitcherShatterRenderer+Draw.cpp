// The render pass on the processor: the vertex stage for every vertex, then each indexed triangle
// filled as a GPU fills it. Vertices snap to 1/256 of a pixel and pixel centres are tested against
// the edges with a tie rule, so cells that share an edge never both cover a pixel and never leave a
// gap: the static frame reproduces the snapshot pixel for pixel. Samples are nearest with the
// coordinates clamped to the edge; the fragment is the sampled (premultiplied) colour with all four
// channels times its alpha, blended source-over onto what is there. The wipe's cells do not move,
// so a cell the band has passed or not yet reached costs no band arithmetic, and a row of texels at
// the target's own scale is blended without a sample's arithmetic.

#include "switcher-views/SwitcherShatterRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace velmor {

namespace {

constexpr int64_t kSubpixel = 256;
constexpr int64_t kHalf = kSubpixel / 2;

using Float2 = SwitcherShatterRenderer::Float2;
using WipeBand = SwitcherShatterRenderer::WipeBand;

// A vertex after the vertex stage and the viewport: fixed-point pixel position (y down) and the
// attributes to interpolate, the texture coordinates already in texels.
struct Shaded {
    int64_t x = 0;
    int64_t y = 0;
    double tu = 0;
    double tv = 0;
    double alpha = 0;
};

int64_t floorDiv(int64_t a, int64_t b) // b > 0
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); } // b > 0

// Each channel of a premultiplied pixel times a/255, rounded.
inline uint32_t byteMul(uint32_t x, uint32_t a)
{
    uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

inline void blend(uint32_t& dst, uint32_t texel, uint32_t alpha8)
{
    if (texel == 0 || alpha8 == 0) return;
    const uint32_t src = alpha8 == 255 ? texel : byteMul(texel, alpha8);
    const uint32_t sa = src >> 24;
    dst = sa == 255 ? src : src + byteMul(dst, 255 - sa);
}

inline uint32_t toAlpha8(double alpha)
{
    if (!(alpha > 0)) return 0;
    if (alpha >= 1) return 255;
    return uint32_t(alpha * 255 + 0.5);
}

struct Plane {
    double a = 0; // per pixel to the right
    double b = 0; // per pixel down
    double c = 0; // at pixel (0, 0)
    double at(int64_t px, int64_t py) const { return a * double(px) + b * double(py) + c; }
};

class Rasterizer {
public:
    Rasterizer(QImage& target, const QImage& texture, const SwitcherShatterRenderer::Uniforms& uniforms)
        : rows(target.bits()), stride(size_t(target.bytesPerLine())), texels(texture.constBits()),
          texStride(size_t(texture.bytesPerLine())), width(target.width()), height(target.height()),
          texWidth(texture.width()), texHeight(texture.height()), perTexWidth(1.0 / std::max(texWidth, 1)),
          perTexHeight(1.0 / std::max(texHeight, 1)), wipe(uniforms)
    {
    }

    void triangle(Shaded v0, Shaded v1, Shaded v2)
    {
        int64_t area2 = (v1.x - v0.x) * (v2.y - v0.y) - (v1.y - v0.y) * (v2.x - v0.x);
        if (area2 == 0) return;
        if (area2 < 0) {
            std::swap(v1, v2);
            area2 = -area2;
        }
        const bool constantAlpha = v0.alpha == v1.alpha && v1.alpha == v2.alpha;
        if (constantAlpha && toAlpha8(v0.alpha) == 0) return;

        // Pixels whose centre may lie inside.
        const int64_t minX = std::max<int64_t>(0, ceilDiv(std::min({v0.x, v1.x, v2.x}) - kHalf, kSubpixel));
        const int64_t maxX = std::min<int64_t>(width - 1, floorDiv(std::max({v0.x, v1.x, v2.x}) - kHalf, kSubpixel));
        const int64_t minY = std::max<int64_t>(0, ceilDiv(std::min({v0.y, v1.y, v2.y}) - kHalf, kSubpixel));
        const int64_t maxY = std::min<int64_t>(height - 1, floorDiv(std::max({v0.y, v1.y, v2.y}) - kHalf, kSubpixel));
        if (minX > maxX || minY > maxY) return;

        // Edge i runs between the two vertices other than vertex i, so its function, divided by
        // twice the area, is vertex i's barycentric weight.
        const Shaded* v[3] = {&v0, &v1, &v2};
        Edge edges[3];
        for (int i = 0; i < 3; ++i) edges[i] = Edge(*v[(i + 1) % 3], *v[(i + 2) % 3]);

        const Plane tu = plane(edges, v0.tu, v1.tu, v2.tu, area2);
        const Plane tv = plane(edges, v0.tv, v1.tv, v2.tv, area2);
        const Plane alpha = plane(edges, v0.alpha, v1.alpha, v2.alpha, area2);
        uint32_t constantAlpha8 = toAlpha8(v0.alpha);

        // Most cells of a wipe lie wholly behind the band's front (erased) or ahead of it (shown as
        // they are): only the cells the band crosses need its arithmetic per pixel.
        bool bandPerPixel = wipe.isActive();
        if (bandPerPixel && constantAlpha) {
            const Float2 low{float(std::min({v0.tu, v1.tu, v2.tu}) * perTexWidth),
                             float(std::min({v0.tv, v1.tv, v2.tv}) * perTexHeight)};
            const Float2 high{float(std::max({v0.tu, v1.tu, v2.tu}) * perTexWidth),
                              float(std::max({v0.tv, v1.tv, v2.tv}) * perTexHeight)};
            switch (wipe.cover(low, high)) {
            case WipeBand::Cover::cleared: return;
            case WipeBand::Cover::kept:
                bandPerPixel = false;
                constantAlpha8 = toAlpha8(float(v0.alpha));
                break;
            case WipeBand::Cover::varies: break;
            }
        }

        for (int64_t py = minY; py <= maxY; ++py) {
            int64_t lo = minX;
            int64_t hi = maxX;
            const int64_t yf = py * kSubpixel + kHalf;
            for (const Edge& e : edges) {
                // w(px) = step * px + offset must not be negative.
                const int64_t step = -kSubpixel * e.dy;
                const int64_t offset = -e.dy * (kHalf - e.x0) + e.dx * (yf - e.y0) + e.bias;
                if (step > 0) lo = std::max(lo, ceilDiv(-offset, step));
                else if (step < 0) hi = std::min(hi, floorDiv(offset, -step));
                else if (offset < 0) hi = lo - 1;
            }
            if (lo > hi) continue;

            auto* row = reinterpret_cast<uint32_t*>(rows + size_t(py) * stride);
            double u = tu.at(lo, py);
            double w = tv.at(lo, py);
            if (constantAlpha && !bandPerPixel) {
                if (copyRun(row + lo, hi - lo + 1, u, tu.a, w, tv.a, constantAlpha8)) continue;
                for (int64_t px = lo; px <= hi; ++px, u += tu.a, w += tv.a) blend(row[px], sample(u, w), constantAlpha8);
                continue;
            }
            double a = alpha.at(lo, py);
            for (int64_t px = lo; px <= hi; ++px, u += tu.a, w += tv.a, a += alpha.a) {
                const uint32_t texel = sample(u, w);
                if (texel == 0) continue;
                uint32_t alpha8 = constantAlpha8;
                if (bandPerPixel) {
                    alpha8 = toAlpha8(wipe.alpha({float(u * perTexWidth), float(w * perTexHeight)},
                                                 constantAlpha ? float(v0.alpha) : float(a)));
                } else if (!constantAlpha) {
                    alpha8 = toAlpha8(a);
                }
                blend(row[px], texel, alpha8);
            }
        }
    }

private:
    struct Edge {
        Edge() = default;
        Edge(const Shaded& a, const Shaded& b) : x0(a.x), y0(a.y), dx(b.x - a.x), dy(b.y - a.y)
        {
            // Of two triangles sharing an edge (met in opposite directions) exactly one owns the
            // pixel centres on it.
            bias = (dy > 0 || (dy == 0 && dx < 0)) ? 0 : -1;
        }
        int64_t x0 = 0, y0 = 0, dx = 0, dy = 0, bias = 0;
        // Unbiased at a fixed-point point.
        int64_t at(int64_t x, int64_t y) const { return dx * (y - y0) - dy * (x - x0); }
    };

    static Plane plane(const Edge (&edges)[3], double f0, double f1, double f2, int64_t area2)
    {
        const double f[3] = {f0, f1, f2};
        Plane p;
        for (int i = 0; i < 3; ++i) {
            const double w = f[i] / double(area2);
            p.a += w * double(-kSubpixel * edges[i].dy);
            p.b += w * double(kSubpixel * edges[i].dx);
            p.c += w * double(edges[i].at(kHalf, kHalf));
        }
        return p;
    }

    // Truncation instead of the floor: the two differ only below 0, where the clamp takes both to
    // the first texel.
    uint32_t sample(double u, double v) const
    {
        const int tx = std::clamp(int(u), 0, texWidth - 1);
        const int ty = std::clamp(int(v), 0, texHeight - 1);
        return reinterpret_cast<const uint32_t*>(texels + size_t(ty) * texStride)[tx];
    }

    // A span of `count` pixels whose samples are consecutive texels of one texture row, as they
    // are where the texture lies on the target at its own scale: blended from the row without a
    // sample's arithmetic. Only when the stepped coordinates, with every rounding the per-pixel
    // loop's additions could make, stay clear of a texel's edge; false leaves the span untouched.
    bool copyRun(uint32_t* out, int64_t count, double u, double du, double v, double dv, uint32_t alpha8) const
    {
        constexpr double kRounding = 2.5e-16; // a little over half a double's epsilon
        const double n = double(count);
        const double slackU = n * std::abs(du - 1) + n * (std::abs(u) + n * std::abs(du) + 1) * kRounding;
        const double slackV = n * std::abs(dv) + n * (std::abs(v) + n * std::abs(dv) + 1) * kRounding;
        const double wholeU = std::floor(u);
        const double wholeV = std::floor(v);
        if (!(u - wholeU > slackU && u - wholeU + slackU < 1 && v - wholeV > slackV && v - wholeV + slackV < 1))
            return false;
        if (wholeU < 0 || wholeU + n > texWidth || wholeV < 0 || wholeV >= texHeight) return false;
        const auto* texelRow = reinterpret_cast<const uint32_t*>(texels + size_t(wholeV) * texStride) + size_t(wholeU);
        for (int64_t k = 0; k < count; ++k) blend(out[k], texelRow[k], alpha8);
        return true;
    }

    uchar* const rows;
    const size_t stride;
    const uchar* const texels;
    const size_t texStride;
    const int width;
    const int height;
    const int texWidth;
    const int texHeight;
    const double perTexWidth;
    const double perTexHeight;
    const WipeBand wipe;
};

} // namespace

void SwitcherShatterRenderer::encode(QImage& target) const
{
    // The pass clears to (0, 0, 0, 0), with the C library's block fill: several megabytes a frame.
    if (target.isNull()) return;
    std::memset(target.bits(), 0, size_t(target.sizeInBytes()));
    if (texture.isNull()) return;

    const Uniforms& u = uniformBuffer.as<Uniforms>()[0];
    const std::span<const Vertex> vertices = vertexBuffer.as<Vertex>();
    const std::span<const uint32_t> indices = indexBuffer.as<uint32_t>();
    const double width = target.width();
    const double height = target.height();

    std::vector<Shaded> shaded(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const VertexOut out = vertexStage(vertices[i], u);
        const double w = out.position[3];
        const double px = (out.position[0] / w + 1) * 0.5 * width;
        const double py = (1 - out.position[1] / w) * 0.5 * height;
        shaded[i] = {std::llround(px * kSubpixel), std::llround(py * kSubpixel),
                     double(out.texCoord.x) * texture.width(), double(out.texCoord.y) * texture.height(),
                     double(out.alpha)};
    }

    Rasterizer rasterizer(target, texture, u);
    const size_t count = std::min(indices.size(), size_t(std::max(indexCount, 0)));
    for (size_t i = 0; i + 2 < count; i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= shaded.size() || b >= shaded.size() || c >= shaded.size()) continue;
        rasterizer.triangle(shaded[a], shaded[b], shaded[c]);
    }
}

} // namespace velmor
