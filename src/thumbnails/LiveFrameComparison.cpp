/*
 * Decides whether a frame changed by reducing both pictures to grey fingerprints and counting the
 * samples that moved beyond a threshold. Pictures that give no fingerprint, or fingerprints of
 * unequal length, count as changed. The aspect ratio check stands apart and accepts sizes too
 * small to judge.
 */
#include "thumbnails/LiveFrameComparison.h"

#include "platform/graphics/Fingerprint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmor {

std::optional<QByteArray> liveFrameFingerprint(const QImage& image)
{
    QByteArray fingerprint = graphics::greyFingerprint(image);
    if (fingerprint.isEmpty()) return std::nullopt;
    return fingerprint;
}

bool liveFingerprintsDiffer(const QByteArray& baseline, const QByteArray& candidate, int pixelThreshold, int percent)
{
    if (baseline.size() != candidate.size()) return true;
    const int threshold = std::clamp(pixelThreshold, 0, 255);
    // A share above 100 is out of reach, so non-empty fingerprints of equal length then never
    // differ.
    const int share = std::clamp(percent, 0, 255);
    if (share == 0) return true;
    const auto* a = reinterpret_cast<const uchar*>(baseline.constData());
    const auto* b = reinterpret_cast<const uchar*>(candidate.constData());
    const qsizetype samples = baseline.size();
    qsizetype changed = 0;
    for (qsizetype i = 0; i < samples; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > threshold) ++changed;
    // Multiplying avoids a rounded percentage: of 256 samples at 5 percent, 12 changes give 1200
    // against 1280, 13 give 1300 and count.
    return changed * 100 >= samples * share;
}

bool liveFrameChanged(const QImage& baseline, const QImage& candidate, int pixelThreshold, int percent)
{
    const std::optional<QByteArray> before = liveFrameFingerprint(baseline);
    if (!before) return true;
    const std::optional<QByteArray> after = liveFrameFingerprint(candidate);
    if (!after) return true;
    return liveFingerprintsDiffer(*before, *after, pixelThreshold, percent);
}

bool aspectRatiosMatch(double width1, double height1, double width2, double height2, double tolerance)
{
    if (width1 <= 1 || height1 <= 1 || width2 <= 1 || height2 <= 1) return true;
    const double r = width2 / height2;
    // The second ratio is the base, so order matters: 1.6 against 2.0 is off by 0.2, swapped by
    // 0.25.
    return std::abs(width1 / height1 - r) / r <= tolerance;
}

} // namespace velmor
