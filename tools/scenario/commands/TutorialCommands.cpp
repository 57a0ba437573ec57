// The tutorial's controller from outside: `tutorial show|show-if-needed|click|panel-frame|measure`,
// `dump tutorial`, and the `tutorial` lines (presented, level, relayout, dismissed, step, confirmation).

#include "launcher/DockAppStore.h"
#include "launcher/GlobalHotkeyRegistry.h"
#include "platform/ax/Accessibility.h"
#include "platform/screens/Screens.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"
#include "services/AppServices.h"
#include "tutorial/FirstLaunchHintContent.h"
#include "tutorial/FirstLaunchHintController.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/FirstLaunchHintView.h"
#include "tutorial/FirstLaunchLearningStepsView.h"
#include "tutorial/FirstLaunchPermissionBanner.h"
#include "tutorial/HintText.h"
#include "tutorial/KeyablePanel.h"
#include "tutorial/ModifierFlagsObserver.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>

#include <algorithm>

namespace velmor::scenario {

namespace {

// Drives the tutorial bubble through its controller and reports its state. The `tutorial` command
// opens the bubble, asks the controller for layout figures, or finds a control's widget and sends
// a pointer click through the simulated desktop, so the click travels as input and not as a direct
// call. The dump gathers the controller's state through small JSON functions that write null for
// an absent part. The stream sets one listener for the run and prints a line per callback; the
// callbacks hold the run's context by reference, so the returned function replaces the listener
// with an empty one.
QJsonArray tutorialFrameJson(const platform::ScreenRect& r) { return QJsonArray{r.x, r.y, r.width, r.height}; }

QJsonArray tutorialAppIDs(const std::vector<DockApp>& apps)
{
    QJsonArray ids;
    for (const DockApp& app : apps) ids.append(app.bundleID);
    return ids;
}

// Null tells that the monitor is not installed; an installed one is shown by its id, so a monitor
// replaced between two dumps can show up as another number.
QJsonValue monitorJson(const std::optional<events::EventMonitor>& monitor)
{
    return monitor ? QJsonValue(qint64(monitor->id())) : QJsonValue();
}

QJsonValue tutorialPanelJson(const FirstLaunchHintController& c)
{
    if (!c.panel()) return QJsonValue();
    // The state is taken once, so the fields below belong to the same moment.
    const screens::WindowState s = c.panel()->panel().state();
    return QJsonObject{{QStringLiteral("windowNumber"), qint64(s.windowNumber)},
                       {QStringLiteral("frame"), tutorialFrameJson(s.frame)},
                       {QStringLiteral("maxY"), s.frame.maxY()},
                       {QStringLiteral("alpha"), s.alphaValue},
                       {QStringLiteral("level"), s.level},
                       {QStringLiteral("isKey"), s.isKey},
                       {QStringLiteral("isVisible"), s.isVisible},
                       {QStringLiteral("styleMask"), qint64(s.styleMask)},
                       {QStringLiteral("collectionBehavior"), qint64(s.collectionBehavior)},
                       {QStringLiteral("hasShadow"), s.hasShadow},
                       {QStringLiteral("isOpaque"), s.isOpaque},
                       {QStringLiteral("isMovable"), s.isMovable},
                       {QStringLiteral("hidesOnDeactivate"), s.hidesOnDeactivate}};
}

QJsonValue selectionJson(const FirstLaunchHintSelection* s)
{
    // No selection prints as null, and not as an object of false flags that would look like a
    // tutorial at rest.
    if (!s) return QJsonValue();
    return QJsonObject{{QStringLiteral("apps"), tutorialAppIDs(s->apps)},
                       {QStringLiteral("app"), s->app().bundleID},
                       {QStringLiteral("step"), caseName(s->step())},
                       {QStringLiteral("completedAllSteps"), s->completedAllSteps()},
                       {QStringLiteral("isMainKeyPressed"), s->isMainKeyPressed()},
                       {QStringLiteral("isAllAppsMainKeyPressed"), s->isAllAppsMainKeyPressed()},
                       {QStringLiteral("isMinimizeKeyPressed"), s->isMinimizeKeyPressed()},
                       {QStringLiteral("isCloseKeyPressed"), s->isCloseKeyPressed()},
                       {QStringLiteral("isEscPressed"), s->isEscPressed()}};
}

QJsonValue phaseJson(const std::optional<FirstLaunchHintController::ActionPhase>& phase)
{
    if (!phase) return QJsonValue();
    // Asks accessibility for the number of the element's window. A missing element and a failed
    // read both give null, so null does not tell which it was.
    auto widOf = [](const std::optional<ax::Element>& element) -> QJsonValue {
        if (!element) return QJsonValue();
        const ax::WindowResult read = ax::getWindow(*element);
        return read.status == ax::kAXErrorSuccess ? QJsonValue(qint64(read.wid)) : QJsonValue();
    };
    if (phase->kind == FirstLaunchHintController::ActionPhase::Case::armed)
        return QJsonObject{{QStringLiteral("case"), QStringLiteral("armed")},
                           {QStringLiteral("pendingWindow"), widOf(phase->pendingWindow)}};
    // The two numbers come from different places: targetWindow is read from the element now,
    // windowID is the one stored in the phase. When the element no longer answers, the first is
    // null while the second can still be, say, 57.
    return QJsonObject{{QStringLiteral("case"), QStringLiteral("actioned")},
                       {QStringLiteral("targetWindow"), widOf(phase->targetWindow)},
                       {QStringLiteral("windowID"), phase->windowID ? QJsonValue(qint64(*phase->windowID)) : QJsonValue()}};
}

QString checkName(FirstLaunchHintController::ConfirmationCheck check)
{
    // Without a default branch, a compiler that checks enum switches can name a case added later
    // and not handled here. A value outside the enum falls through to the empty string.
    switch (check) {
    case FirstLaunchHintController::ConfirmationCheck::switchApp: return QStringLiteral("switch");
    case FirstLaunchHintController::ConfirmationCheck::minimize: return QStringLiteral("minimize");
    case FirstLaunchHintController::ConfirmationCheck::close: return QStringLiteral("close");
    }
    return {};
}

// These names are printed as `state` and, for the ending states, again as `outcome`, so scripts
// compare against both fields with the same words.
QString confirmationStateName(FirstLaunchHintController::ConfirmationState state)
{
    switch (state) {
    case FirstLaunchHintController::ConfirmationState::started: return QStringLiteral("started");
    case FirstLaunchHintController::ConfirmationState::succeeded: return QStringLiteral("succeeded");
    case FirstLaunchHintController::ConfirmationState::timedOut: return QStringLiteral("timedOut");
    case FirstLaunchHintController::ConfirmationState::dropped: return QStringLiteral("dropped");
    }
    return {};
}

QString stepCauseName(FirstLaunchHintController::StepCause cause)
{
    switch (cause) {
    case FirstLaunchHintController::StepCause::keys: return QStringLiteral("keys");
    case FirstLaunchHintController::StepCause::confirmation: return QStringLiteral("confirmation");
    case FirstLaunchHintController::StepCause::escape: return QStringLiteral("escape");
    case FirstLaunchHintController::StepCause::back: return QStringLiteral("back");
    case FirstLaunchHintController::StepCause::restart: return QStringLiteral("restart");
    case FirstLaunchHintController::StepCause::appCard: return QStringLiteral("appCard");
    }
    return {};
}

// A running check is told apart by its token, written as two fields, the step and the generation
// under `token`. The stream's confirmation lines carry the same two, so a dump can be matched with
// the line that started the check.
QJsonArray confirmationsJson(const FirstLaunchHintController& c)
{
    QJsonArray out;
    for (const FirstLaunchHintController::Confirmation& run : c.runningConfirmations())
        out.append(QJsonObject{{QStringLiteral("check"), checkName(run.check)},
                               {QStringLiteral("step"), caseName(run.token.step)},
                               {QStringLiteral("token"), run.token.generation},
                               {QStringLiteral("remaining"), run.remaining}});
    return out;
}

const CommandRegistrar tutorialCommand("tutorial", [](ScenarioContext& ctx, const ScriptLine& line) {
    FirstLaunchHintController& controller = FirstLaunchHintController::shared();
    const QString sub = line.subcommand({QStringLiteral("show"), QStringLiteral("show-if-needed"), QStringLiteral("click"),
                                         QStringLiteral("panel-frame"), QStringLiteral("measure")});
    // Neither form writes a result line; what comes of it shows in the `tutorial` lines from the
    // listener.
    if (sub == QLatin1String("show") || sub == QLatin1String("show-if-needed")) {
        line.allowOnly({}, {}, 1);
        if (sub == QLatin1String("show")) controller.show();
        else controller.showIfNeeded();
        return;
    }
    if (sub == QLatin1String("panel-frame")) {
        line.allowOnly({QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("inset"), QStringLiteral("extra")}, {}, 1);
        // panelFrame takes the height before the width. Both are plain numbers, so swapped
        // arguments would compile and give a frame of the wrong shape. inset= falls back to the
        // controller's own constant and extra= to 0.
        const FirstLaunchHintController::PanelPlacement placed =
            controller.panelFrame(line.number(QStringLiteral("height")), line.number(QStringLiteral("width")),
                                  line.optionalNumber(QStringLiteral("inset")).value_or(FirstLaunchHintController::kInset),
                                  line.optionalNumber(QStringLiteral("extra")).value_or(0));
        OutputLine out(QStringLiteral("result"));
        out.add(QStringLiteral("command"), QStringLiteral("tutorial panel-frame"));
        out.add(QStringLiteral("frame"), tutorialFrameJson(placed.frame));
        out.add(QStringLiteral("arrowCenterX"), placed.arrowCenterX);
        ctx.write(out);
        return;
    }
    if (sub == QLatin1String("measure")) {
        line.allowOnly({}, {}, 1);
        // Apps without a hot key are left out before measuring: of launcher apps A, B and C with a
        // key on B and C, the list is B, C, and B is also passed as the second argument.
        std::vector<DockApp> apps;
        for (const DockApp& app : DockAppStore::shared().apps)
            if (app.hasHotkey()) apps.push_back(app);
        // Needed before front() below, which is undefined on an empty vector.
        if (apps.empty()) throw ScriptError(QStringLiteral("tutorial measure: no launcher app has a hot key"));
        const FirstLaunchHintController::Measurement m = controller.measure(apps, apps.front());
        QJsonArray widths;
        for (double w : m.widths) widths.append(w);
        OutputLine out(QStringLiteral("result"));
        out.add(QStringLiteral("command"), QStringLiteral("tutorial measure"));
        out.add(QStringLiteral("widths"), widths);
        out.add(QStringLiteral("contentWidth"), m.contentWidth);
        out.add(QStringLiteral("height"), m.height);
        ctx.write(out);
        return;
    }
    // click: through the pointer at the centre of the control as laid out now.
    line.allowOnly({QStringLiteral("app")}, {QStringLiteral("goHome"), QStringLiteral("openSettings"), QStringLiteral("back"),
                                              QStringLiteral("replay")}, 1);
    FirstLaunchHintView* view = controller.view();
    // Both are needed: the view to find the control, the panel to place it on the screen. A script
    // that clicks without a bubble stops with an error.
    if (!view || !controller.panel()) throw ScriptError(QStringLiteral("tutorial click: no bubble is shown"));
    // Comes before the widget is looked at: the click goes to where the control lies after this
    // layout, and an outstanding change would otherwise give its old place.
    controller.panel()->layOutContent();
    FirstLaunchHintContent* content = view->content();
    QString control;
    QWidget* target = nullptr;
    if (const auto app = line.value(QStringLiteral("app"))) {
        control = QStringLiteral("app=") + *app;
        target = content->appCardButton(*app);
    } else if (line.hasWord(QStringLiteral("goHome"))) {
        control = QStringLiteral("goHome");
        target = content->mainWindowLink();
    } else if (line.hasWord(QStringLiteral("openSettings"))) {
        control = QStringLiteral("openSettings");
        // The banner can be absent. A null target is then reported below as not shown, which lets
        // a script ask for the button without failing.
        target = content->banner() ? content->banner()->settingsButton() : nullptr;
    } else if (line.hasWord(QStringLiteral("back"))) {
        control = QStringLiteral("back");
        target = content->learningCard() ? content->learningCard()->backButton() : nullptr;
    } else if (line.hasWord(QStringLiteral("replay"))) {
        control = QStringLiteral("replay");
        target = content->replayButton();
    } else {
        throw ScriptError(QStringLiteral("tutorial click: name goHome, openSettings, back, replay or app=BUNDLE"));
    }
    // A control that is absent or hidden is an answer and not an error: the line says shown false
    // and no click is sent. isVisibleTo asks whether the control would be visible with the view
    // shown, so a hidden parent between the two counts as hidden too.
    if (!target || !target->isVisibleTo(view)) {
        OutputLine out(QStringLiteral("result"));
        out.add(QStringLiteral("command"), QStringLiteral("tutorial click"));
        out.add(QStringLiteral("control"), control);
        out.add(QStringLiteral("shown"), false);
        ctx.write(out);
        return;
    }
    const QPoint centre = target->mapTo(view, target->rect().center());
    const platform::ScreenRect frame = controller.panel()->panel().frame();
    // Widget coordinates grow downwards from the view's top, the frame's grow upwards, so y is
    // taken from the frame's upper edge. With x 100, upper edge 500 and a centre of 40,30 the
    // point is 140.5, 469.5; the halves put it in the middle of the pixel. toServer then turns the
    // point into the coordinates events use.
    const platform::ScreenPoint at{frame.x + centre.x() + 0.5, frame.maxY() - centre.y() - 0.5};
    ctx.desktop().events().click(screens::toServer(at));
});

// A control's text while it is shown, else null.
QJsonValue shownText(const QWidget* control, const QWidget& in, const QString& text)
{
    // The null test must come first, since some controls are absent. The caller has already worked
    // out the text by then, so it has to guard its own pointer as well.
    return control && control->isVisibleTo(&in) ? QJsonValue(text) : QJsonValue();
}

// The strings the bubble shows now, by their role in it; null without a bubble.
QJsonValue tutorialTextsJson(const FirstLaunchHintController& c)
{
    const FirstLaunchHintContent* content = c.view() ? c.view()->content() : nullptr;
    if (!content) return QJsonValue();
    const FirstLaunchLearningStepsView* card = content->learningCard();
    const bool completed = card && card->shown().completion;
    QJsonArray keyCaptions;
    // The captions are found by walking the illustration's child labels, so hidden and empty ones
    // have to be sorted out. Visibility is asked up to the content and not just up to the
    // illustration, so labels in a hidden illustration are left out as well.
    if (const QWidget* illustration = content->shownIllustration())
        for (const HintText* text : illustration->findChildren<HintText*>())
            if (text->isVisibleTo(content) && !text->text().isEmpty()) keyCaptions.append(text->text());
    QJsonValue banner;
    if (const FirstLaunchPermissionBanner* b = content->banner(); b && b->isVisibleTo(content)) {
        const std::vector<HintText*> lines = b->lines();
        QJsonArray explanations;
        for (const HintText* line : lines) explanations.append(line->text());
        QJsonValue title;
        // The title is found by elimination: it is the first label in the banner that is not among
        // the explanation lines. With labels T, A, B and lines A, B the search stops at T; if none
        // is left over, the title stays null.
        for (const HintText* text : b->findChildren<HintText*>())
            if (std::find(lines.begin(), lines.end(), text) == lines.end()) {
                title = text->text();
                break;
            }
        banner = QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("explanations"), explanations}};
    }
    const QPushButton* link = content->mainWindowLink();
    const QPushButton* replay = content->replayButton();
    const HintText* hint = content->hint();
    // The card's detail text has two roles. Until completion it is printed as stepName with
    // completion null, afterwards as completion with stepName null; without a card both are null.
    return QJsonObject{
        {QStringLiteral("caption"), card ? QJsonValue(card->shown().caption) : QJsonValue()},
        {QStringLiteral("stepName"), card && !completed ? QJsonValue(card->shown().detail) : QJsonValue()},
        {QStringLiteral("hint"), shownText(hint, *content, hint ? hint->text() : QString())},
        {QStringLiteral("keyCaptions"), keyCaptions},
        {QStringLiteral("goHome"), shownText(link, *content, link ? link->text() : QString())},
        {QStringLiteral("replay"), shownText(replay, *content, replay ? replay->text() : QString())},
        {QStringLiteral("completion"), completed ? QJsonValue(card->shown().detail) : QJsonValue()},
        {QStringLiteral("banner"), banner}};
}

const DumpRegistrar tutorialDump("tutorial", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    const FirstLaunchHintController& c = FirstLaunchHintController::shared();
    const FirstLaunchHintController::Monitors& m = c.monitors();
    out.add(QStringLiteral("sessionID"), c.sessionID());
    out.add(QStringLiteral("panel"), tutorialPanelJson(c));
    out.add(QStringLiteral("relayoutPanel"), c.hasRelayoutPanel());
    out.add(QStringLiteral("flagsObserver"),
            c.flagsObserver() ? QJsonValue(QJsonObject{{QStringLiteral("flags"), qint64(c.flagsObserver()->flags())}})
                              : QJsonValue());
    out.add(QStringLiteral("selection"), selectionJson(c.selection()));
    out.add(QStringLiteral("localKeyMonitor"), monitorJson(m.localKeyMonitor));
    out.add(QStringLiteral("localKeyUpMonitor"), monitorJson(m.localKeyUpMonitor));
    out.add(QStringLiteral("globalFlagsMonitor"), monitorJson(m.globalFlagsMonitor));
    out.add(QStringLiteral("localFlagsMonitor"), monitorJson(m.localFlagsMonitor));
    out.add(QStringLiteral("globalKeyMonitor"), monitorJson(m.globalKeyMonitor));
    out.add(QStringLiteral("activeObserver"), c.hasActiveObserver());
    out.add(QStringLiteral("escCancelObserver"), c.hasEscCancelObserver());
    out.add(QStringLiteral("commandTabInterceptObserver"), c.hasCommandTabInterceptObserver());
    // Null when no reset is due, otherwise the due time as a number of seconds.
    const std::optional<dispatch::Seconds> escDue = c.escHighlightResetDue();
    out.add(QStringLiteral("escHighlightReset"), escDue ? QJsonValue(*escDue) : QJsonValue());
    out.add(QStringLiteral("isPresentingSettings"), c.isPresentingSettings());
    out.add(QStringLiteral("targetKeyCode"), int(c.targetKeyCode()));
    out.add(QStringLiteral("targetModifiers"), hexText(c.targetModifiers()));
    out.add(QStringLiteral("isTriggerDown"), c.isTriggerDown());
    out.add(QStringLiteral("isAllAppsTriggerDown"), c.isAllAppsTriggerDown());
    out.add(QStringLiteral("minimizePhase"), phaseJson(c.minimizePhase()));
    out.add(QStringLiteral("closePhase"), phaseJson(c.closePhase()));
    out.add(QStringLiteral("contentWidth"), c.contentWidth());
    // An empty list has two readings: nothing is missing, or there is no view to ask. The `texts`
    // field tells them apart, as it is null without a view.
    QJsonArray missing;
    if (c.view())
        for (AppPermission p : c.view()->content()->missingPermissions()) missing.append(caseName(p));
    out.add(QStringLiteral("missingPermissions"), missing);
    out.add(QStringLiteral("holdsHotkeySuspension"), c.holdsHotkeySuspension());
    out.add(QStringLiteral("confirmations"), confirmationsJson(c));
    out.add(QStringLiteral("texts"), tutorialTextsJson(c));
});

const StreamRegistrar tutorialStream("tutorial", [](ScenarioContext& ctx) -> std::function<void()> {
    FirstLaunchHintController& controller = FirstLaunchHintController::shared();
    // The handlers below keep their own copy, because this local is gone by the time they run. It
    // asks for the panel on each call and gives an empty array when there is none.
    auto frameNow = [&controller] {
        return controller.panel() ? tutorialFrameJson(controller.panel()->panel().frame()) : QJsonArray();
    };
    // Designated initializers have to follow the order in which the listener type declares its
    // members, so a new handler must go in at its declared place.
    controller.setListener({
        .presented =
            [&ctx, &controller, frameNow] {
                OutputLine out(QStringLiteral("tutorial"));
                out.add(QStringLiteral("event"), QStringLiteral("presented"));
                out.add(QStringLiteral("apps"), controller.selection() ? tutorialAppIDs(controller.selection()->apps) : QJsonArray());
                out.add(QStringLiteral("target"), controller.selection() ? controller.selection()->app().bundleID : QString());
                out.add(QStringLiteral("frame"), frameNow());
                out.add(QStringLiteral("contentWidth"), controller.contentWidth());
                ctx.write(out);
            },
        .levelChanged =
            [&ctx, &controller](int level) {
                OutputLine out(QStringLiteral("tutorial"));
                out.add(QStringLiteral("event"), QStringLiteral("level"));
                out.add(QStringLiteral("level"), level);
                out.add(QStringLiteral("isPresentingSettings"), controller.isPresentingSettings());
                ctx.write(out);
            },
        .relayout =
            [&ctx, &controller, frameNow](double height, bool moved) {
                OutputLine out(QStringLiteral("tutorial"));
                out.add(QStringLiteral("event"), QStringLiteral("relayout"));
                out.add(QStringLiteral("height"), height);
                out.add(QStringLiteral("frame"), frameNow());
                // Lets a script see whether the top edge held while the height changed: a frame at
                // 100 with height 240 and one at 60 with height 280 both give 340. Without a panel
                // it is 0.
                out.add(QStringLiteral("maxY"), controller.panel() ? controller.panel()->panel().frame().maxY() : 0.0);
                out.add(QStringLiteral("moved"), moved);
                ctx.write(out);
            },
        .dismissed =
            [&ctx](const QString& reason) {
                OutputLine out(QStringLiteral("tutorial"));
                out.add(QStringLiteral("event"), QStringLiteral("dismissed"));
                out.add(QStringLiteral("reason"), reason);
                ctx.write(out);
            },
        .stepChanged =
            [&ctx](FirstLaunchStep from, FirstLaunchStep to, bool completedAllSteps, FirstLaunchHintController::StepCause cause) {
                OutputLine out(QStringLiteral("tutorial"));
                out.add(QStringLiteral("event"), QStringLiteral("step"));
                out.add(QStringLiteral("from"), caseName(from));
                out.add(QStringLiteral("to"), caseName(to));
                out.add(QStringLiteral("completedAllSteps"), completedAllSteps);
                out.add(QStringLiteral("cause"), stepCauseName(cause));
                ctx.write(out);
            },
        .confirmation =
            [&ctx](const FirstLaunchHintController::Confirmation& run, FirstLaunchHintController::ConfirmationState state) {
                OutputLine out(QStringLiteral("tutorial"));
                out.add(QStringLiteral("event"), QStringLiteral("confirmation"));
                out.add(QStringLiteral("check"), checkName(run.check));
                // A started line has no `outcome` field, so a script waiting for `outcome` passes
                // over it and stops at succeeded, timedOut or dropped.
                out.add(QStringLiteral("state"), confirmationStateName(state));
                // The ending states also print as the outcome.
                if (state != FirstLaunchHintController::ConfirmationState::started)
                    out.add(QStringLiteral("outcome"), confirmationStateName(state));
                out.add(QStringLiteral("step"), caseName(run.token.step));
                out.add(QStringLiteral("token"), run.token.generation);
                out.add(QStringLiteral("checks"), run.checks);
                out.add(QStringLiteral("wid"), run.windowID ? QJsonValue(qint64(*run.windowID)) : QJsonValue());
                ctx.write(out);
            },
    });
    return [&controller] { controller.setListener({}); };
});

} // namespace

} // namespace velmor::scenario
