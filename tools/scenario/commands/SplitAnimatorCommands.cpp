// The split frame animator and the window behaviours its writes meet: `animator eased`, `dump split`
// (the popups, the ring's state, the preview and the animation in flight), `trace split` (frames, convergence checks, corrections) and
// `app-behaviour` (how an app answers minimize, hide, activation, close and frame writes).

#include "platform/screens/Panel.h"
#include "platform/sim/Desktop.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"
#include "split/RadialSplitSelection.h"
#include "split/SplitFrameAnimator.h"
#include "split/SplitLayoutSelection.h"
#include "split/SplitPreviewContainerView.h"
#include "split/SplitTrace.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/SplitController.h"
#include "switcher/WindowCommands.h"
#include "ui-kit/AuroraBlobs.h"
#include "ui-kit/TintAwareVisualEffectView.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace velmor::scenario {

namespace {

// --- animator eased t=T ---

const CommandRegistrar animator("animator", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.subcommand({key("eased")});
    line.allowOnly({key("t")}, {}, 1);
    const double t = line.number(key("t"));
    // Rounds to nine decimals so that tiny floating-point differences do not change the printed
    // result: 0.12345678949 becomes 123456789.49, rounds to 123456789 and prints as 0.123456789.
    const double value = std::round(SplitFrameAnimator::easedProgress(t) * 1e9) / 1e9;
    OutputLine out(key("result"));
    out.add(key("command"), QStringLiteral("animator eased"));
    out.add(key("value"), value);
    ctx.write(out);
});

// --- dump split ---

QJsonArray serverRectJson(const platform::ServerRect& r) { return QJsonArray{r.x, r.y, r.width, r.height}; }

// A split panel as the dump shows it: null, or its window's state.
QJsonValue splitPanelJson(const screens::Panel* panel)
{
    // A missing panel becomes JSON null, which keeps "no panel" distinct from a panel that exists
    // with isVisible false.
    if (!panel) return QJsonValue();
    const screens::WindowState w = panel->state();
    return QJsonObject{{"frame", QJsonArray{w.frame.x, w.frame.y, w.frame.width, w.frame.height}},
                       {"alpha", w.alphaValue},
                       {"level", w.level},
                       {"hasShadow", w.hasShadow},
                       {"isVisible", w.isVisible},
                       {"ignoresMouseEvents", w.ignoresMouseEvents},
                       {"collectionBehavior", qint64(w.collectionBehavior)}};
}

QJsonValue splitPointJson(const std::optional<platform::ScreenPoint>& p)
{
    // Null when there is no point, so an absent centre or offset cannot be mistaken for [0,0].
    return p ? QJsonValue(QJsonArray{p->x, p->y}) : QJsonValue();
}

// The preview's rounded rectangle as drawn: its frame in the panel (origin top left) and its look.
QJsonValue previewContainerJson(QWidget* content)
{
    // The content is dereferenced only when it is non-null. Missing content and content without a
    // container both end as null in the dump.
    SplitPreviewContainerView* c = content ? SplitPreviewContainerView::containerIn(*content) : nullptr;
    if (!c) return QJsonValue();
    // geometry() is relative to the parent widget and in whole pixels, unlike the panel frame in
    // previewJson, which is a screen rectangle.
    const QRect f = c->geometry();
    return QJsonObject{{"frame", QJsonArray{f.x(), f.y(), f.width(), f.height()}},
                       {"radius", c->radius()},
                       {"borderWidth", SplitPreviewContainerView::kBorderWidth},
                       {"borderColor", c->borderColor().name(QColor::HexArgb)},
                       {"hairlineColor", c->hairlineColor().name(QColor::HexArgb)},
                       {"material", screens::caseName(c->effectView().material)},
                       {"blobSide", c->themeHostingView().blobSide()},
                       {"blurRadius", c->themeHostingView().blurRadius()}};
}

QJsonValue previewJson(const screens::Panel* panel, QWidget* content)
{
    if (!panel) return QJsonValue();
    const screens::WindowState w = panel->state();
    const double m = SplitController::kSplitPreviewMargin;
    // The target is not read from the controller but derived from the panel's current frame, inset
    // by the preview margin on both axes. If the panel's frame changes between two dumps, the
    // reported target changes with it.
    const platform::ScreenRect t = w.frame.insetBy(m, m);
    return QJsonObject{{"frame", QJsonArray{w.frame.x, w.frame.y, w.frame.width, w.frame.height}},
                       {"alpha", w.alphaValue},
                       {"level", w.level},
                       {"isVisible", w.isVisible},
                       {"target", QJsonArray{t.x, t.y, t.width, t.height}},
                       {"container", previewContainerJson(content)}};
}

QJsonValue animatorJson(const std::shared_ptr<SplitFrameAnimator>& animator)
{
    // Null when there is no animator. One that has finished but is still held is printed in full
    // with finished true, so a script should read that field rather than take a non-null value to
    // mean motion.
    if (!animator) return QJsonValue();
    return QJsonObject{{"windowID", qint64(animator->windowID)},
                       {"startFrame", serverRectJson(animator->startFrame)},
                       {"targetFrame", serverRectJson(animator->targetFrame)},
                       {"startTime", animator->startTime()},
                       {"finished", animator->isFinished()},
                       {"frameInFlight", animator->isFrameInFlight()},
                       {"framesWritten", animator->framesWritten()},
                       {"display", qint64(animator->screen.displayID)}};
}

// Takes one snapshot of the shared switcher's split state by reading accessors, without changing
// anything itself. Parts that are absent are still printed, as null, so the set of keys stays the
// same from one dump to the next.
const DumpRegistrar splitDump("split", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    const AppWindowSwitcher& s = AppWindowSwitcher::shared();
    out.add(key("splitLayoutWindow"), splitPanelJson(s.split().layoutPopupPanel()));
    out.add(key("radialPopupPanel"), splitPanelJson(s.split().ringPanel()));
    out.add(key("radialCenter"), splitPointJson(s.split().ringCenter()));
    out.add(key("radialMouseMonitors"), qint64(s.split().ringMonitorCount()));
    // There are two levels of absence: the whole value is null when there is no ring selection,
    // while a selection lacking a size or an axis is an object with null in that field.
    const RadialSplitSelection* ring = s.split().ringSelection();
    out.add(key("radialSelection"),
            ring ? QJsonValue(QJsonObject{{"size", ring->size() ? QJsonValue(rawValue(*ring->size())) : QJsonValue()},
                                          {"axis", ring->axis() ? QJsonValue(rawValue(*ring->axis())) : QJsonValue()}})
                 : QJsonValue());
    out.add(key("radialScaleWidth"), s.split().ringScaleWidth());
    out.add(key("radialScaleHeight"), s.split().ringScaleHeight());
    out.add(key("radialDragOffset"), splitPointJson(s.split().ringDragOffset()));
    // The display is named by its ID alone, or null when no target screen is set. The cast picks
    // QJsonValue's 64-bit integer constructor.
    out.add(key("pendingSplitTargetScreen"),
            s.split().targetScreen() ? QJsonValue(qint64(s.split().targetScreen()->displayID)) : QJsonValue());
    // Kept apart from splitLayoutConfirmed below, so a dump can show a selection together with
    // whether it has been confirmed.
    out.add(key("splitLayoutSelection"),
            s.split().layoutSelection() ? QJsonValue(QJsonObject{{"kind", rawValue(s.split().layoutSelection()->kind())}}) : QJsonValue());
    out.add(key("splitLayoutConfirmed"), s.split().isConfirmed());
    out.add(key("splitPreviewWindow"), previewJson(s.split().previewPanel(), s.split().previewView()));
    out.add(key("splitFrameAnimator"), animatorJson(s.windowCommands().splitFrameAnimator()));
});

// --- trace split ---

const StreamRegistrar splitTraceTeardown("split", [](ScenarioContext&) -> std::function<void()> {
    // Nothing is set up here; the returned function clears the sink. The sink installed by `trace
    // split` holds a reference to the context, so it has to be gone before that context is
    // destroyed.
    return [] { SplitTrace::shared().setSink(nullptr); };
});

// Switches the split trace by installing or clearing the sink of the shared SplitTrace.
const TraceRegistrar splitTrace("split", [](ScenarioContext& ctx, bool on) {
    if (!on) return SplitTrace::shared().setSink(nullptr);
    // The context is captured by reference, so this sink must not outlive it; switching the trace
    // off and the teardown above both clear it. Each event becomes one output line: its name
    // first, then its fields in the dictionary's own iteration order.
    SplitTrace::shared().setSink([&ctx](const QString& event, const platform::ValueDict& fields) {
        OutputLine out(key("split"));
        out.add(key("event"), event);
        for (const auto& [k, v] : fields) out.add(k, valueToJson(v));
        ctx.write(out);
    });
});

// --- app-behaviour ---

sim::Honour honourChoice(const ScriptLine& line, const QString& name, sim::Honour current)
{
    // Reads one yes/ignored/late argument. The caller passes the present setting as the fallback,
    // so leaving the argument out changes nothing.
    const std::optional<QString> choice = line.optionalChoice(name, {key("yes"), key("ignored"), key("late")});
    if (!choice) return current;
    if (*choice == QLatin1String("ignored")) return sim::Honour::ignored;
    if (*choice == QLatin1String("late")) return sim::Honour::late;
    // With "ignored" and "late" handled above, "yes" is the one listed choice left. A new choice
    // in the list needs its own branch before this line, or it would be taken as yes.
    return sim::Honour::yes;
}

// Edits an app's behaviour by read, change and write back: the current settings are copied, the
// arguments given on the line override single fields, and the whole record is stored again.
// `app-behaviour pid=5 hide=late`, for example, changes hide and carries the other settings over
// as they were.
const CommandRegistrar appBehaviour("app-behaviour", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("pid"), key("minimize"), key("hide"), key("ax-hidden"), key("activate"), key("close"), key("raise"),
                    key("fullscreen-transition"), key("late-delay"), key("frame-error"), key("reopen"),
                    key("minimized-close"), key("close-event")},
                   {key("close-action"), key("stale-while-hidden")});
    const auto pid = static_cast<int32_t>(line.integer(key("pid")));
    // The behaviour is copied out while inside withWorld, so the app pointer found there is not
    // used after the callback returns.
    const std::optional<sim::AppBehaviour> current = ctx.desktop().withWorld([&](const sim::World& w) {
        const sim::App* app = w.liveApp(pid);
        return app ? std::optional<sim::AppBehaviour>(app->behaviour) : std::nullopt;
    });
    // Without a live app there is no record to start from, so the command stops before anything is
    // written.
    if (!current) throw ScriptError(QStringLiteral("app-behaviour: no running app pid=%1").arg(pid));
    sim::AppBehaviour b = *current;
    b.minimize = honourChoice(line, key("minimize"), b.minimize);
    b.hide = honourChoice(line, key("hide"), b.hide);
    // The outer test asks whether ax-hidden was given at all. Without it, a line that omits the
    // argument would overwrite axHidden with the value of hide. Once the argument is known to be
    // present, the b.hide passed as fallback is not used.
    if (line.optionalChoice(key("ax-hidden"), {key("yes"), key("ignored"), key("late")}))
        b.axHidden = honourChoice(line, key("ax-hidden"), b.hide);
    b.activate = honourChoice(line, key("activate"), b.activate);
    // "sheet" stores false: the close request is not honoured. Omitting the argument keeps the
    // present value.
    if (auto close = line.optionalChoice(key("close"), {key("yes"), key("sheet")}))
        b.closeHonoured = *close == QLatin1String("yes");
    if (auto raise = line.optionalChoice(key("raise"), {key("yes"), key("no")})) b.raiseHonoured = *raise == QLatin1String("yes");
    if (auto reopen = line.optionalChoice(key("reopen"), {key("restore"), key("newWindow"), key("nothing")})) {
        // "nothing" is reached as the remaining choice, so another reaction added to the list
        // above must be tested before it.
        b.reopen = *reopen == QLatin1String("restore")     ? sim::ReopenReaction::restore
                   : *reopen == QLatin1String("newWindow") ? sim::ReopenReaction::newWindow
                                                           : sim::ReopenReaction::nothing;
    }
    // Both choices assign the flag, so "close" can undo an earlier "swallow".
    if (auto swallow = line.optionalChoice(key("minimized-close"), {key("close"), key("swallow")}))
        b.swallowsMinimizedClose = *swallow == QLatin1String("swallow");
    if (auto event = line.optionalChoice(key("close-event"), {key("front"), key("nothing")}))
        b.closeEvent = *event == QLatin1String("front") ? sim::CloseEventReaction::front : sim::CloseEventReaction::nothing;
    // These two are flag words, not arguments: naming one sets the flag, and leaving it out keeps
    // the present value. This command has no spelling that sets either back to false.
    if (line.hasWord(key("close-action"))) b.supportsCloseAction = true;
    if (line.hasWord(key("stale-while-hidden"))) b.staleWhileHidden = true;
    // value_or falls back to the present number only when the argument is absent. An explicit 0 is
    // a value and is stored.
    b.fullScreenTransition = line.optionalNumber(key("fullscreen-transition")).value_or(b.fullScreenTransition);
    b.lateDelay = line.optionalNumber(key("late-delay")).value_or(b.lateDelay);
    b.frameError = line.optionalNumber(key("frame-error")).value_or(b.frameError);
    // Stored once, after the arguments above have been read, so a value that throws while being
    // parsed leaves the app's behaviour as it was instead of half changed.
    ctx.desktop().setBehaviour(pid, b);
});

} // namespace

} // namespace velmor::scenario
