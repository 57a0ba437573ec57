#pragma once
// Resampling with weights the caller worked out: the separable engine of the Lanczos resampler
// (fixed point, a vertical pass over whole rows, then a horizontal one, vector loops where the
// processor has them) run with any filter per axis. Any thread.

#include "platform/graphics/Lanczos.h"

#include <QImage>
#include <QRect>

#include <cstddef>
#include <vector>

namespace velmor::graphics {

// For each output pixel along an axis: its source pixels first … first + count − 1 and their
// weights, from weights[start]. The weights' sum is what a flat picture is multiplied by (one where
// the source covers the pixel); count 0 leaves the pixel transparent.
struct ResampleAxis {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<size_t> start;
    std::vector<double> weights;

    size_t size() const { return first.size(); }
    bool operator==(const ResampleAxis&) const = default;
};

// The pixels of `rect` resampled to across.size() × down.size() pixels, Format_ARGB32_Premultiplied
// (other formats are converted first; colour never above alpha). A null picture for an empty or
// outside rectangle, an empty axis, or when memory cannot be had.
QImage resampleSeparable(const QImage& source, QRect rect, const ResampleAxis& across, const ResampleAxis& down,
                         LanczosKernel kernel = LanczosKernel::automatic);

} // namespace velmor::graphics
