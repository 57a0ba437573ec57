#pragma once
// Stretching a picture through a chain of resizes and a final placement, as drawing it into one
// bitmap after another with high interpolation would, but in one resampling. Any thread.
//
// Along an axis every stage is a linear filter: shrinking averages the area each destination pixel
// covers, growing (or keeping the size) mixes the two nearest source pixels (bilinear, the edges
// repeating). A chain of such filters is itself one filter, so the whole chain is worked out per
// axis first, and the picture goes once through the separable resampler (ResampleAxis.h): the
// result is what running the stages one after the other gives, without the rounding of the
// pictures in between.

#include "platform/graphics/Lanczos.h"

#include <QImage>
#include <QRect>

#include <optional>
#include <span>

namespace velmor::graphics {

// One stage along an axis: a line of `from` pixels drawn over [offset, offset + length) of a line of
// `to` pixels. Destination pixels whose centre lies outside that span stay transparent.
struct StretchStage {
    int from = 0;
    int to = 0;
    double offset = 0;
    double length = 0;

    // A resize: the whole line drawn over the whole destination.
    static StretchStage resize(int from, int to) { return {from, to, 0, double(to)}; }
    bool operator==(const StretchStage&) const = default;
};

// The part `source` of the picture through the stages of each axis in order, each stage's `from`
// the previous stage's `to` and the first one's the source's side: a Format_ARGB32_Premultiplied
// picture of the last stages' `to` pixels. Pictures in other formats are converted first. None for
// an empty source, an axis without stages, stages that do not chain, or when the picture cannot be
// made. `kernel` picks the resampler's inner loops (tests compare them).
std::optional<QImage> stretchImage(const QImage& image, QRect source, std::span<const StretchStage> across,
                                   std::span<const StretchStage> down,
                                   LanczosKernel kernel = LanczosKernel::automatic);

} // namespace velmor::graphics
