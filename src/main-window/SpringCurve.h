#pragma once

namespace velmor {

// A damped spring released from rest at 0 towards 1, as the dock's list changes and the loading
// icon's pulse move: `response` is the period of the undamped spring in seconds and
// `dampingFraction` the share of critical damping (1 = no overshoot). Pure; the callers take the
// elapsed time from the dispatch clock.
struct SpringCurve {
    double response = 0.55;
    double dampingFraction = 0.825;

    // The spring's position `t` seconds after its release (0 at t ≤ 0).
    double value(double t) const;
    // When the spring is taken as settled: its envelope is below a thousandth of the change.
    double settlingDuration() const;
    // An animation repeated forever with autoreverse: each leg lasts settlingDuration(), the even
    // legs go 0 → 1 and the odd ones back.
    double autoreversed(double t) const;

    bool operator==(const SpringCurve&) const = default;
};

} // namespace velmor
