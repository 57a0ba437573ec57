// The close effects: `effect play|cancel` play and cancel effects as the close path does, `dump
// effects` shows the running effects and the shatter driver by their field names, `trace effect`
// streams each effect's steps, its renderer's frames and the driver's display link, and `snapshot
// effect` renders an effect's panel as it shows now. The runner numbers the tokens 1, 2, 3 … and
// keeps them as the close path keeps its own.

#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Screens.h"
#include "scenario/OutputLine.h"
#include "scenario/PanelCardSnapshot.h"
#include "scenario/PlainCardSnapshot.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"
#include "scenario/commands/CloseEffectIds.h"
#include "scenario/commands/SnapshotKinds.h"
#include "switcher-views/SwitcherCloseEffect.h"
#include "switcher-views/SwitcherCloseEffectEvent.h"
#include "switcher-views/SwitcherCloseEffectPanel.h"
#include "switcher-views/SwitcherCloseEffectToken.h"
#include "switcher-views/SwitcherCloseEffectView.h"
#include "switcher-views/SwitcherShatterDriver.h"
#include "switcher-views/SwitcherShatterRenderer.h"

#include <QJsonArray>
#include <QJsonObject>

#include <map>
#include <utility>

namespace velmor::scenario {

namespace {

// The tokens the script played, by the ids handed out; the trace's observer while it is on.
struct EffectTokens {
    std::map<int, std::shared_ptr<SwitcherCloseEffectToken>> byId;
    int nextId = 1;
    int observer = 0;

    ~EffectTokens()
    {
        if (observer) removeCloseEffectObserver(observer);
    }

    std::optional<int> idOf(const SwitcherCloseEffectToken* token) const
    {
        for (const auto& [id, t] : byId)
            if (t.get() == token) return id;
        return std::nullopt;
    }
    std::optional<int> idOf(const SwitcherShatterRenderer* renderer) const
    {
        for (const auto& [id, t] : byId)
            if (renderer && t->gpuRenderer.get() == renderer) return id;
        return std::nullopt;
    }
    const std::shared_ptr<SwitcherCloseEffectToken>& token(const ScriptLine& line, const QString& command) const
    {
        const int64_t id = line.integer(key("id"));
        auto it = byId.find(int(id));
        if (it == byId.end()) throw ScriptError(QStringLiteral("%1: no effect id=%2").arg(command).arg(id));
        return it->second;
    }
};

QJsonValue idJson(std::optional<int> id) { return id ? QJsonValue(*id) : QJsonValue(); }

// The close path's effects under way get their ids as the runner's own do.
void adoptRunningEffects(EffectTokens& tokens)
{
    for (const auto& t : SwitcherCloseEffect::runningTokens())
        if (!tokens.idOf(t.get())) tokens.byId[tokens.nextId++] = t;
}

QJsonArray rectJson(const platform::ScreenRect& r) { return QJsonArray{r.x, r.y, r.width, r.height}; }

// --- effect play|cancel ---

const CommandRegistrar effect("effect", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({key("play"), key("cancel")});
    EffectTokens& tokens = ctx.state<EffectTokens>();
    if (sub == key("cancel")) {
        line.allowOnly({key("id")}, {}, 1);
        SwitcherCloseEffect::cancel(tokens.token(line, key("effect cancel")));
        return;
    }
    line.allowOnly({key("rect"), key("kind"), key("direction"), key("card")}, {}, 1);
    const platform::ServerRect rect = line.rect(key("rect"));
    const SwitcherCloseEffectKind kind = line.has(key("kind"))
        ? *fromRaw<SwitcherCloseEffectKind>(line.choice(key("kind"), {key("particles"), key("wipe"), key("none")}))
        : closeEffectKindFromSettings();
    const SwitcherCloseDirection direction = line.has(key("direction"))
        ? *fromRaw<SwitcherCloseDirection>(line.choice(key("direction"), {key("topLeft"), key("left"), key("bottomLeft")}))
        : closeDirectionFromSettings();
    // The open panel's card as the close path takes it, else a plain card at the scale of the
    // card's screen.
    QImage snapshot;
    if (line.has(key("card"))) {
        snapshot = panelCardSnapshot(int(line.integer(key("card"))), key("effect play"));
    } else if (!rect.isEmpty()) {
        const std::optional<screens::Screen> screen = SwitcherCloseEffect::screenContaining(rect);
        snapshot = plainCardSnapshot(rect.width, rect.height, screen ? screen->backingScaleFactor : 2.0);
    }

    std::shared_ptr<SwitcherCloseEffectToken> token = SwitcherCloseEffect::play(snapshot, kind, direction, {}, {}, rect);
    // A traced effect got its id as it showed.
    std::optional<int> id = tokens.idOf(token.get());
    if (token && !id) {
        id = tokens.nextId++;
        tokens.byId[*id] = std::move(token);
    }
    OutputLine out(key("effect"));
    out.add(key("op"), key("play"));
    out.add(key("id"), idJson(id));
    ctx.write(out);
});

// --- dump effects ---

QJsonValue rendererJson(const SwitcherShatterRenderer* r)
{
    if (!r) return QJsonValue();
    return QJsonObject{{"cols", double(r->uniforms.cols)},
                       {"rows", double(r->uniforms.rows)},
                       {"started", r->started},
                       {"startTime", r->startTime},
                       {"animationDuration", r->animationDuration},
                       {"isCancelled", r->isCancelled}};
}

const DumpRegistrar effectsDump("effects", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    EffectTokens& tokens = ctx.state<EffectTokens>();
    adoptRunningEffects(tokens);
    QJsonArray running;
    for (const auto& t : SwitcherCloseEffect::runningTokens()) {
        running.append(QJsonObject{
            {"id", idJson(tokens.idOf(t.get()))},
            {"kind", rawValue(t->kind)},
            {"direction", rawValue(t->direction)},
            {"panelFrame", t->panel ? QJsonValue(rectJson(t->panel->window().frame())) : QJsonValue()},
            {"startFired", t->state.startFired},
            {"layerSwapped", t->state.layerSwapped},
            {"gpuReady", t->state.gpuReady},
            {"animationStarted", t->animationStarted},
            {"cancelled", t->cancelled},
            {"fallbackArmed", bool(t->state.fallbackStart)},
            {"renderer", rendererJson(t->gpuRenderer.get())},
        });
    }
    const SwitcherShatterDriver::Inspection d = SwitcherShatterDriver::shared().inspect();
    QJsonArray renderers;
    for (const SwitcherShatterRenderer* r : d.renderers) renderers.append(idJson(tokens.idOf(r)));
    QJsonArray waiters;
    for (int remaining : d.vsyncWaiters) waiters.append(remaining);
    out.add(key("runningTokens"), running);
    out.add(key("driver"), QJsonObject{{"displayLink", d.displayLink},
                                       {"nominalFramePeriod", d.nominalFramePeriod},
                                       {"renderers", renderers},
                                       {"vsyncWaiters", waiters},
                                       {"mainBlockScheduled", d.mainBlockScheduled},
                                       {"lastDispatchTime", d.lastDispatchTime}});
});

// --- trace effect ---

const TraceRegistrar effectTrace("effect", [](ScenarioContext& ctx, bool on) {
    EffectTokens& tokens = ctx.state<EffectTokens>();
    if (tokens.observer) removeCloseEffectObserver(std::exchange(tokens.observer, 0));
    if (!on) return;
    tokens.observer = addCloseEffectObserver([&ctx, &tokens](const SwitcherCloseEffectEvent& e) {
        // Numbered as it shows, before its play returns: the close path's lines and the runner's
        // own commands then know it by that id.
        if (e.event == u"shown" && e.token && !tokens.idOf(e.token)) adoptRunningEffects(tokens);
        OutputLine out(key("effect"));
        // The driver's link belongs to no effect.
        if (e.token || e.renderer)
            out.add(key("id"), idJson(e.token ? tokens.idOf(e.token) : tokens.idOf(e.renderer)));
        out.add(key("event"), e.event);
        for (const auto& [k, v] : e.fields) out.add(k, valueToJson(v));
        ctx.write(out);
    });
});

// --- snapshot effect ---

const SnapshotRegistrar effectSnapshot(
    key("effect"), {{key("id")}, {}, [](ScenarioContext& ctx, const ScriptLine& line) -> QImage {
                        EffectTokens& tokens = ctx.state<EffectTokens>();
                        adoptRunningEffects(tokens);
                        const auto& token = tokens.token(line, key("snapshot effect"));
                        if (!token->panel)
                            throw ScriptError(QStringLiteral("snapshot effect: effect id=%1 has ended").arg(line.integer(key("id"))));
                        const std::optional<screens::Screen> screen = token->panel->window().screen();
                        return token->panel->contentView().renderImage(screen ? screen->backingScaleFactor : 2.0);
                    }});

} // namespace

std::optional<int> closeEffectId(ScenarioContext& ctx, const std::shared_ptr<SwitcherCloseEffectToken>& token)
{
    if (!token) return std::nullopt;
    EffectTokens& tokens = ctx.state<EffectTokens>();
    adoptRunningEffects(tokens);
    if (const std::optional<int> id = tokens.idOf(token.get())) return id;
    tokens.byId[tokens.nextId] = token;
    return tokens.nextId++;
}

} // namespace velmor::scenario
