#pragma once
// What the close effects do, made observable for the scenario runner's `trace effect on` and for
// tests: each step of an effect (shown, started, prepared, firstFrame, swapped, animating, ended,
// cancelled), each frame a renderer draws and the driver's display link coming and going. Events
// are built only while someone listens. Main thread.

#include "platform/Value.h"

#include <QString>

#include <functional>

namespace velmor {

class SwitcherCloseEffectToken;
class SwitcherShatterRenderer;

struct SwitcherCloseEffectEvent {
    const SwitcherCloseEffectToken* token = nullptr;   // the effect, for its own steps
    const SwitcherShatterRenderer* renderer = nullptr; // the renderer, for its frames and its preparation
    QString event;
    platform::ValueDict fields;
};

using SwitcherCloseEffectObserver = std::function<void(const SwitcherCloseEffectEvent&)>;
int addCloseEffectObserver(SwitcherCloseEffectObserver observer);
void removeCloseEffectObserver(int token);

bool closeEffectTraceActive();
void emitCloseEffectEvent(const SwitcherCloseEffectEvent& event);

template <class MakeEvent>
void traceCloseEffect(MakeEvent&& make)
{
    if (closeEffectTraceActive()) emitCloseEffectEvent(make());
}

} // namespace velmor
