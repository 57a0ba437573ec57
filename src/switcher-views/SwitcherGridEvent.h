#pragma once
// What the switcher grid does, made observable for the scenario runner's `trace panel` and for
// tests: page turns and their landings, drops and settles, reflow phases, pinned page turns, frame
// reports and taps. Events are built only while someone listens. Main thread.

#include "platform/Value.h"

#include <QRectF>
#include <QString>

#include <functional>

namespace velmor {

struct SwitcherGridEvent {
    QString event;
    platform::ValueDict fields;
};

using SwitcherGridObserver = std::function<void(const SwitcherGridEvent&)>;
int addGridObserver(SwitcherGridObserver observer);
void removeGridObserver(int token);

bool gridTraceActive();
void emitGridEvent(const SwitcherGridEvent& event);

// A rectangle as the grid's events carry it: [x, y, width, height].
inline platform::Value gridRectValue(const QRectF& r) { return platform::ValueArray{r.x(), r.y(), r.width(), r.height()}; }

template <class MakeEvent>
void traceGrid(MakeEvent&& make)
{
    if (gridTraceActive()) emitGridEvent(make());
}

} // namespace velmor
