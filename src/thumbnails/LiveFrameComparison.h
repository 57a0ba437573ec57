#pragma once
// The live refresh's change filter: a picture reduced to a 32 × 20 grey fingerprint, two fingerprints
// compared sample by sample, and the aspect test that tells a window still settling into or out of
// full screen. No state; any thread.

#include <QByteArray>
#include <QImage>

#include <optional>

namespace velmor {

// The whole picture scaled into 32 × 20 grey samples (640 bytes, rows from the top); none when the
// bitmap cannot be made.
std::optional<QByteArray> liveFrameFingerprint(const QImage& image);

// True when more than pixelThreshold grey levels separate at least `percent` of the samples (both
// clamped to 0…255); also when either picture has no fingerprint, the lengths differ, or percent is 0.
bool liveFrameChanged(const QImage& baseline, const QImage& candidate, int pixelThreshold, int percent);
bool liveFingerprintsDiffer(const QByteArray& baseline, const QByteArray& candidate, int pixelThreshold, int percent);

// True when any side is 1 or less, or width1/height1 lies within `tolerance` (relative) of width2/height2.
bool aspectRatiosMatch(double width1, double height1, double width2, double height2, double tolerance);

} // namespace velmor
