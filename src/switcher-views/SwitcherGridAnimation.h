#pragma once
#include "platform/screens/TimingCurve.h"

#include <QPointF>
#include <QString>

namespace velmor {

// One running change of something the grid draws (the page track's offset, a page's or a card's
// opacity, a card's or the highlight's position) on the dispatch clock: it holds `from` until
// start + delay, then moves to `to` along the curve over the duration. Scalars use x.
struct SwitcherGridAnimation {
    QString what;
    QPointF from;
    QPointF to;
    double start = 0; // uptime
    double duration = 0;
    double delay = 0;
    screens::TimingCurve curve;

    bool isFinished(double now) const { return !(now < start + delay + duration); }
    QPointF valueAt(double now) const
    {
        if (isFinished(now)) return to;
        if (now <= start + delay || duration <= 0) return from;
        const double p = curve.progress((now - start - delay) / duration);
        return from + (to - from) * p;
    }

    bool operator==(const SwitcherGridAnimation&) const = default;
};

} // namespace velmor
