/*
 * Turns the stages of each axis into one table of source pixels and weights, then resamples the
 * picture once with both tables. stretchImage checks the rectangle and asks axisFilter for each
 * table; on a miss composedFilter builds it, making a filter per stage with stageFilter and
 * folding it into the chain with compose. The last table of each axis is kept per thread, so
 * threads share nothing and need no lock.
 */
#include "platform/graphics/StretchStage.h"

#include "platform/graphics/ResampleAxis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::graphics {

namespace {

using Filter = ResampleAxis;

// Below half a step of the resampler's 14-bit weights.
constexpr double kNegligible = 0.5 / 16384;

// Opens the entry of the next destination pixel. Its start is the current end of the weights, so
// call this before pushing that pixel's weights, and push exactly n of them.
void add(Filter& f, int from, int n)
{
    f.first.push_back(from);
    f.count.push_back(n);
    f.start.push_back(f.weights.size());
}

bool usable(const StretchStage& stage)
{
    // Written so that NaN fails. A positive length and from keep the scale above zero, which
    // stageFilter divides by; a negative offset is allowed.
    return stage.from >= 1 && stage.to >= 1 && std::isfinite(stage.offset) && std::isfinite(stage.length) &&
           stage.length > 0;
}

Filter stageFilter(const StretchStage& stage)
{
    Filter f;
    const double scale = stage.length / stage.from;
    const double last = stage.from - 1;
    for (int i = 0; i < stage.to; ++i) {
        const double centre = i + 0.5;
        // The span is half open, so a centre on its far end is outside. The pixel still gets an
        // entry, with count 0, because entries are found by destination index.
        if (!(centre >= stage.offset && centre < stage.offset + stage.length)) {
            add(f, 0, 0);
            continue;
        }
        if (scale < 1) {
            // The destination pixel's span on the source, clipped to it, each source pixel weighted
            // by how much of it lies inside.
            const double lo = std::clamp((i - stage.offset) / scale, 0.0, double(stage.from));
            const double hi = std::clamp((i + 1 - stage.offset) / scale, 0.0, double(stage.from));
            const int j0 = std::min(int(lo), stage.from - 1);
            // Ceil minus one leaves out a source pixel the span merely touches. From 3 to 2
            // pixels, destination 0 covers 0 to 1.5: j0 = 0, j1 = 1, overlaps 1 and 0.5, weights
            // 2/3 and 1/3.
            const int j1 = std::clamp(int(std::ceil(hi)) - 1, j0, stage.from - 1);
            add(f, j0, j1 - j0 + 1);
            double total = 0;
            for (int j = j0; j <= j1; ++j) {
                const double w = std::max(0.0, std::min(hi, j + 1.0) - std::max(lo, double(j)));
                f.weights.push_back(w);
                total += w;
            }
            // Dividing by the overlap actually found, not the nominal span, keeps the sum at one
            // for pixels clipped at an edge.
            if (total > 0) {
                for (int j = j0; j <= j1; ++j) f.weights[f.start.back() + size_t(j - j0)] /= total;
            } else {
                f.weights[f.start.back()] = 1;
            }
            continue;
        }
        // Pixel centres are matched, hence the two halves. From 2 to 4 pixels, destination 1 lands
        // at 1.5 / 2 - 0.5 = 0.25 and mixes 0.75 of pixel 0 with 0.25 of pixel 1; destination 0
        // lands at -0.25 and is clamped to pixel 0 alone.
        const double at = std::clamp((centre - stage.offset) / scale - 0.5, 0.0, last);
        const int j = std::min(int(at), stage.from - 1);
        const double fraction = at - j;
        if (fraction > 0 && j + 1 < stage.from) {
            add(f, j, 2);
            f.weights.push_back(1 - fraction);
            f.weights.push_back(fraction);
        } else {
            add(f, j, 1);
            f.weights.push_back(1);
        }
    }
    return f;
}

// `outer` after `inner`: what each of outer's destination pixels takes from inner's source.
Filter compose(const Filter& inner, const Filter& outer, int sourceSize)
{
    Filter f;
    // One slot per source pixel, reused for every output pixel. Only the range lo to hi is
    // touched, so clearing that range at the end of each round is enough.
    std::vector<double> sum(size_t(sourceSize), 0.0);
    for (size_t i = 0; i < outer.size(); ++i) {
        int lo = sourceSize;
        int hi = -1;
        for (int t = 0; t < outer.count[i]; ++t) {
            const size_t k = size_t(outer.first[i] + t);
            const double wOuter = outer.weights[outer.start[i] + size_t(t)];
            for (int s = 0; s < inner.count[k]; ++s) {
                const int j = inner.first[k] + s;
                // Weights multiply along a path and add up where paths meet. For 3 to 2 to 1
                // pixels, the middle source pixel gets 0.5 × 1/3 twice, so all three end at 1/3.
                sum[size_t(j)] += wOuter * inner.weights[inner.start[k] + size_t(s)];
                lo = std::min(lo, j);
                hi = std::max(hi, j);
            }
        }
        // Taps too light to show in fixed point cost a multiplication each: the ends drop them.
        int from = lo;
        int to = hi;
        while (from <= to && sum[size_t(from)] < kNegligible) ++from;
        while (to >= from && sum[size_t(to)] < kNegligible) --to;
        // With no taps, or all of them dropped, from ends above to and the count is 0: the pixel
        // stays transparent.
        add(f, from, std::max(to - from + 1, 0));
        for (int j = from; j <= to; ++j) f.weights.push_back(sum[size_t(j)]);
        for (int j = lo; j <= hi; ++j) sum[size_t(j)] = 0;
    }
    return f;
}

std::optional<Filter> composedFilter(std::span<const StretchStage> stages, int sourceSize)
{
    if (stages.empty()) return std::nullopt;
    int size = sourceSize;
    std::optional<Filter> chain;
    for (const StretchStage& stage : stages) {
        // Checking the first stage against the source side and each later one against the previous
        // `to` keeps every index in compose within its tables.
        if (!usable(stage) || stage.from != size) return std::nullopt;
        Filter f = stageFilter(stage);
        // The chain so far is the inner filter, so the result still refers to pixels of the
        // original source, whatever the sizes in between.
        chain = chain ? compose(*chain, f, sourceSize) : std::move(f);
        size = stage.to;
    }
    return chain;
}

// The pictures of a batch share their chains: each thread keeps the last filter of each axis.
struct RememberedFilter {
    // The stages are copied because the caller's span may not outlive the call. A chain that gave
    // no filter is remembered as well.
    int sourceSize = 0;
    std::vector<StretchStage> stages;
    std::optional<Filter> filter;
};

// The reference points into `last` and holds until the next miss on the same slot.
const std::optional<Filter>& axisFilter(std::span<const StretchStage> stages, int sourceSize, RememberedFilter& last)
{
    if (last.sourceSize != sourceSize || !std::equal(stages.begin(), stages.end(), last.stages.begin(), last.stages.end())) {
        last.sourceSize = sourceSize;
        last.stages.assign(stages.begin(), stages.end());
        last.filter = composedFilter(stages, sourceSize);
    }
    return last.filter;
}

} // namespace

std::optional<QImage> stretchImage(const QImage& image, QRect source, std::span<const StretchStage> across,
                                   std::span<const StretchStage> down, LanczosKernel kernel)
{
    if (image.isNull() || source.isEmpty() || !image.rect().contains(source)) return std::nullopt;
    // One slot per axis: with a shared one, looking up the second axis could overwrite the filter
    // `h` still refers to.
    thread_local RememberedFilter lastAcross;
    thread_local RememberedFilter lastDown;
    const std::optional<Filter>& h = axisFilter(across, source.width(), lastAcross);
    const std::optional<Filter>& v = axisFilter(down, source.height(), lastDown);
    if (!h || !v) return std::nullopt;
    QImage out = resampleSeparable(image, source, *h, *v, kernel);
    if (out.isNull()) return std::nullopt;
    return out;
}

} // namespace velmor::graphics
