#pragma once
// One view drawn alone for a snapshot (`snapshot kit=…`, `snapshot tutorial view=…`): laid out at the
// size `sizeOf` gives it in a hidden host that stands in for its window (carrying the forced
// appearance, when one is given, and nothing else), shown so that the work its showing queues runs,
// and rendered transparent at `scale` pixels per point.

#include "platform/screens/Appearance.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace velmor::screens {
class Panel;
}

namespace velmor::scenario {

class ScenarioContext;
class ScriptLine;

QImage renderViewAlone(ScenarioContext& ctx, std::unique_ptr<QWidget> view, double scale,
                       std::optional<screens::Appearance> appearance, const std::function<QSize(const QWidget&)>& sizeOf);

// A transparent picture of one of our windows as it shows now: its frame's size at its screen's
// backing scale (2 without a screen), the scale set as the picture's pixel ratio.
QImage windowCanvas(const screens::Panel& window);

// `scale=`: pixels per point, 1 unless given, in (0, 4].
double snapshotScale(const ScriptLine& line);

} // namespace velmor::scenario
