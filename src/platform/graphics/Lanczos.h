#pragma once
// Lanczos-3 scaling of premultiplied BGRA images, our own separable resampler: the window
// thumbnails go through it at the highest quality, so it is written for speed (fixed-point, a vertical
// pass that works on whole rows at once, SIMD where the processor has it). Any thread; no shared state.

#include <QImage>
#include <QSize>

namespace velmor::graphics {

// Which inner loops run: the best the processor offers, the portable ones, or one vector width (the
// portable loops where the processor lacks it). All give the same picture within one level; tests
// compare them.
enum class LanczosKernel { automatic, portable, avx2, avx512 };

// Scales by `scale` in both directions (aspect ratio 1.0): the result is ⌊w·s⌋ × ⌊h·s⌋ pixels, each
// at least 1. A scale of 1 or more gives the image back unscaled (never enlarged). The result is
// Format_ARGB32_Premultiplied; a null image when memory for it cannot be had.
QImage lanczosScale(const QImage& source, double scale, LanczosKernel kernel = LanczosKernel::automatic);

// The general form: a target of `size` pixels, where target pixel centre x maps to source position
// (x + 0.5) / scaleX (likewise y); samples beyond the source are left out and the weights of the rest
// renormalised. The filter widens by 1/scale when shrinking, so every source pixel contributes.
QImage lanczosResample(const QImage& source, QSize size, double scaleX, double scaleY,
                       LanczosKernel kernel = LanczosKernel::automatic);

} // namespace velmor::graphics
