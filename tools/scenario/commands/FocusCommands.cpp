// The cross-Space focus: `focus pid=N wid=N [unminimize] [cross-space=true|false]` asks the
// window-server layer to bring a window to the front, as confirming a card does; `dump front` shows
// who is in front on every Space. The focus sequence runs on the accessibility-commands queue: its
// calls and log lines come when a later `settle` or `advance` lets it run.

#include "inventory/SkyLight.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SpaceFront.h"
#include "scenario/OutputLine.h"
#include "scenario/ValueJson.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptLine.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmor::scenario {

namespace {

template <class T>
QJsonValue optionalJson(const std::optional<T>& value)
{
    return value ? QJsonValue(static_cast<qint64>(*value)) : QJsonValue(QJsonValue::Null);
}

const CommandRegistrar focusCommand("focus", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("pid"), key("wid"), key("cross-space")}, {key("unminimize")});
    const auto pid = static_cast<int32_t>(line.integer(key("pid")));
    const auto wid = static_cast<uint32_t>(line.integer(key("wid")));
    const bool unminimize = line.hasWord(key("unminimize"));
    std::optional<bool> crossSpace;
    if (auto text = line.value(key("cross-space"))) crossSpace = ScriptLine::toBool(*text, key("cross-space"));

    // The switcher passes its card's element; here the layer's cached one stands in.
    const bool answer = SkyLight::focus(wid, pid, std::nullopt, unminimize, crossSpace);
    OutputLine out(key("result"));
    out.add(key("command"), key("focus"))
        .add(key("pid"), pid)
        .add(key("wid"), static_cast<qint64>(wid))
        .add(key("unminimize"), unminimize)
        .add(key("crossSpace"), crossSpace ? QJsonValue(*crossSpace) : QJsonValue(QJsonValue::Null))
        .add(key("answer"), answer);
    ctx.write(out);
});

const DumpRegistrar frontDump("front", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    const std::vector<sim::SpaceFront> fronts =
        ctx.desktop().withWorld([](const sim::World& world) { return sim::spaceFronts(world); });
    QJsonArray spaces;
    for (const sim::SpaceFront& f : fronts) {
        spaces.append(QJsonObject{{"space", static_cast<qint64>(f.space)},
                                  {"display", static_cast<qint64>(f.display)},
                                  {"current", f.current},
                                  {"frontPid", optionalJson(f.frontPid)},
                                  {"wid", optionalJson(f.wid)},
                                  {"pid", optionalJson(f.windowPid)}});
    }
    const std::optional<int32_t> frontmost = ctx.desktop().frontmostPid();
    out.add(key("spaces"), spaces);
    out.add(key("frontmostPid"), optionalJson(frontmost));
});

} // namespace

} // namespace velmor::scenario
