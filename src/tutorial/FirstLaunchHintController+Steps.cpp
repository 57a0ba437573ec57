// The tutorial's step machine. With the global hot keys suspended the trained keys reach our
// monitors as ordinary key events: the local monitors consume what we act on, and we call the
// switcher's entry points ourselves. Steps 2 to 4 count only once their effect is seen
// (+Confirmation); Esc in the switcher finishes them 0.35 s later. Main thread.

#include "tutorial/FirstLaunchHintController.h"

#include "model/AXWindowInfo.h"
#include "platform/ax/Accessibility.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/workspace/RunningApplication.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/SwitcherActionKey.h"
#include "switcher/WindowActions.h"
#include "switcher/WindowCloser.h"
#include "switcher/WindowCommands.h"
#include "tutorial/FirstLaunchHintSelection.h"

#include <algorithm>

namespace velmor {

namespace {

// The bits a trained combination is compared on: the device-independent flags.
events::ModifierFlags trainedModifierBits(events::ModifierFlags flags) { return flags & events::kDeviceIndependentFlagsMask; }

// Every wanted bit is held; further modifiers do not matter. An empty set is never held.
bool trainedModifiersHeld(events::ModifierFlags eventFlags, events::ModifierFlags wanted)
{
    return wanted != 0 && (eventFlags & wanted) == wanted;
}

} // namespace

// Asked anew on each key press and command-Tab notice, not cached here. Both permissions are
// needed, and the screen capture check is skipped while accessibility is missing. handleKeyUp and
// handleFlagsChanged do not ask, so a press already taken can still be finished.
bool FirstLaunchHintController::tutorialPermissionsGranted()
{
    return ax::isProcessTrusted() && capture::preflightScreenCaptureAccess();
}

// Tests the hot key of the chosen app, which present and updateTargetHotkey keep in modifiers.
// With command trained, command plus option still counts as held, which lets an action key carry
// extra modifiers in steps 3 and 4.
bool FirstLaunchHintController::targetHeld(events::ModifierFlags flags) const
{
    return trainedModifiersHeld(flags, trainedModifierBits(modifiers));
}

events::KeyCode FirstLaunchHintController::allAppsKeyCode() const
{
    return SwitcherSettings::allAppsHotkeyKeyCode().value_or(kAllAppsFallbackKeyCode);
}

// Identifies one stay on one step, so delayed work can tell whether it is still wanted. The step
// alone is not enough: going back from minimize and completing switchApp again lands on minimize,
// but stepGeneration has grown by two, so a token taken before no longer matches. tearDown changes
// the presentation part.
FirstLaunchHintController::StepToken FirstLaunchHintController::currentStepToken() const
{
    return {presentation, currentSelection ? currentSelection->step() : FirstLaunchStep::allAppsHotkey, stepGeneration};
}

// --- Keys ---

bool FirstLaunchHintController::handleKeyDown(const events::AppEvent& event)
{
    // A true result makes the local monitor swallow the event, false lets it travel on. The global
    // monitor calls this too, but ignores the result because it only observes.
    if (!tutorialPermissionsGranted()) return false;
    FirstLaunchHintSelection* s = currentSelection.get();
    if (!s || s->completedAllSteps()) return false;
    switch (s->step()) {
    case FirstLaunchStep::allAppsHotkey: {
        // Repeats are swallowed only if the first press was ours; otherwise the held key keeps its
        // normal effect.
        if (event.isARepeat) return allAppsTriggerDown;
        const events::ModifierFlags stored = SwitcherSettings::allAppsHotkeyModifiers();
        if (event.keyCode != allAppsKeyCode() || !trainedModifiersHeld(event.modifierFlags, trainedModifierBits(stored)))
            return false;
        // Stays set after the key itself comes up: handleFlagsChanged needs it to know that the
        // modifiers being released belong to a combination that was really taken.
        allAppsTriggerDown = true;
        s->setAllAppsMainKeyPressed(true);
        AppWindowSwitcher::shared().handleAllAppsHotkeyPressed(allAppsKeyCode(), stored);
        return true;
    }
    case FirstLaunchStep::switchApp: {
        if (event.isARepeat) return triggerDown;
        if (event.keyCode != keyCode || !targetHeld(event.modifierFlags)) return false;
        // As in step 1, this marks the hot key as taken until the modifiers are released, when
        // handleFlagsChanged starts checking the switch.
        triggerDown = true;
        s->setMainKeyPressed(true);
        const DockApp app = s->app();
        AppWindowSwitcher::shared().handleAppHotkeyPressed(app.bundleID, app.path, keyCode, modifiers);
        return true;
    }
    case FirstLaunchStep::minimize:
        return handleActionKeyDown(event, minimizeProgress, SwitcherActionKey::minimize,
                                   &FirstLaunchHintController::performMinimizeStep);
    case FirstLaunchStep::close:
        return handleActionKeyDown(event, closeProgress, SwitcherActionKey::close,
                                   &FirstLaunchHintController::performCloseStep);
    }
    return false;
}

// Runs steps 3 and 4 as two presses under one hold of the modifiers: the hot key arms the phase
// and opens the switcher, then the action key performs the action. The phase is passed by
// reference, so both steps share this code. currentSelection is used unchecked because
// handleKeyDown has already tested it.
bool FirstLaunchHintController::handleActionKeyDown(const events::AppEvent& event, std::optional<ActionPhase>& phase,
                                                    SwitcherActionKey actionKey,
                                                    void (FirstLaunchHintController::*perform)())
{
    if (event.isARepeat) return phase.has_value();
    if (!phase) {
        if (event.keyCode != keyCode || !targetHeld(event.modifierFlags)) return false;
        currentSelection->setMainKeyPressed(true);
        armActionPhase(phase);
        return true;
    }
    // One action per hold. Further presses pass through until the modifiers are released and
    // handleFlagsChanged clears the phase.
    if (phase->kind == ActionPhase::Case::actioned) return false;
    if (!eventMatchesActionKey(event, actionKey)) return false;
    (this->*perform)();
    return true;
}

// Remembers a window of the target app as a fallback for when no switcher panel is up by the time
// the action key arrives. The window is looked up before the switcher hears of the hot key, so its
// reaction cannot influence the choice.
void FirstLaunchHintController::armActionPhase(std::optional<ActionPhase>& phase)
{
    std::optional<ax::Element> window;
    if (const std::optional<workspace::RunningApplication> app = targetRunningApplication()) window = pendingWindow(*app);
    const DockApp app = currentSelection->app();
    AppWindowSwitcher::shared().handleAppHotkeyPressed(app.bundleID, app.path, keyCode, modifiers);
    // The attempt number is carried into the actioned phase and handed to the verify call, which
    // ties a confirmation to the press that caused it. resetTriggersAndPhases does not rewind the
    // counter, so numbers are not reused after a reset.
    phase = ActionPhase{.kind = ActionPhase::Case::armed, .pendingWindow = window, .attempt = ++phaseAttempts};
}

bool FirstLaunchHintController::eventMatchesActionKey(const events::AppEvent& event, SwitcherActionKey actionKey) const
{
    if (actionKey == SwitcherActionKey::reverse) return false;
    const int64_t bound = velmor::keyCode(actionKey);
    // A negative code can never match. The comparison is made in 64 bits so that both sides keep
    // their sign.
    if (bound < 0 || bound != int64_t(event.keyCode)) return false;
    if (!targetHeld(event.modifierFlags)) return false;
    // The hot key's modifiers are still down; the action's own modifiers are the ones beyond them.
    const events::ModifierFlags beyond = event.modifierFlags & ~modifiers & events::kFourModifiersMask;
    // With command trained and command plus option held, beyond is option alone, so the lookup
    // sees the key with option. Without removing the hot key's own bits, a plain action key would
    // look as if it had command added.
    return matchingAction(event.keyCode, beyond) == actionKey;
}

void FirstLaunchHintController::performMinimizeStep() { performActionStep(minimizeProgress, false); }
void FirstLaunchHintController::performCloseStep() { performActionStep(closeProgress, true); }

// Has two routes. With the panel up, the switcher acts on its selected card; without it, the
// window remembered while arming is acted on directly. Either way the phase turns actioned only if
// there is a target to verify later.
void FirstLaunchHintController::performActionStep(std::optional<ActionPhase>& phase, bool isClose)
{
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    const bool panelUp = bool(switcher.switcherWindow());
    std::optional<ax::Element> target;
    std::optional<uint32_t> windowID;
    if (panelUp) {
        if (!switcher.session().cards().empty()) {
            // The index is clamped into the card list: with three cards last is 2, so 5 becomes 2
            // and -1 becomes 0. The empty list is excluded above, since last would then be -1 and
            // the range invalid. The card is read before the action, which may alter the list.
            const int last = int(switcher.session().cards().size()) - 1;
            const AXWindowInfo& card = switcher.session().cards()[size_t(std::clamp(switcher.session().selectedIndex(), 0, last))];
            target = card.window;
            windowID = card.windowID;
        }
        if (isClose) switcher.windowCloser().closeSelectedWindow();
        else switcher.windowActions().minimizeSelectedWindow();
    } else if (phase && phase->kind == ActionPhase::Case::armed && phase->pendingWindow) {
        target = phase->pendingWindow;
        windowID.reset();
        // Only the tutorial app's own window is ever touched.
        if (const std::optional<workspace::RunningApplication> app = targetRunningApplication()) {
            const ax::WindowResult read = ax::getWindow(*target);
            // A failed lookup gives ID 0, and the action still goes ahead, because it addresses
            // the window through its element. The ID is also kept for the verification.
            const uint32_t wid = read.status == ax::kAXErrorSuccess ? read.wid : 0;
            windowID = wid;
            if (isClose) {
                traceEntry(QStringLiteral("pressCloseButton"),
                           [&] { return platform::ValueDict{{QStringLiteral("wid"), platform::Value(int64_t(wid))}}; });
                WindowCloser::pressCloseButton(*target);
            } else {
                switcher.windowCommands().minimizeWindowOnQueue(*target, app->processIdentifier(), wid);
            }
        }
    }
    // The key lights up even when no window was found, since the user did press the right one.
    if (isClose) currentSelection->setCloseKeyPressed(true);
    else currentSelection->setMinimizeKeyPressed(true);
    // Without a target the phase stays armed, so the action key can be tried again under the same
    // hold. The attempt number is kept because this is still the same try.
    if (target && phase) {
        phase = ActionPhase{.kind = ActionPhase::Case::actioned, .targetWindow = target, .windowID = windowID,
                            .attempt = phase->attempt};
        return;
    }
    log(QStringLiteral("%1键命中但无目标窗 visible=%2，保持 armed 等待重试")
            .arg(isClose ? QStringLiteral("第4步关闭") : QStringLiteral("第3步最小化"), logBool(panelUp)));
}

// Mirrors handleKeyDown by claiming only releases whose press was taken. It completes no step:
// steps 1 to 4 move on when the modifiers are released, when an effect is confirmed or after Esc.
bool FirstLaunchHintController::handleKeyUp(const events::AppEvent& event)
{
    FirstLaunchHintSelection* s = currentSelection.get();
    if (!s || s->completedAllSteps()) {
        triggerDown = false;
        allAppsTriggerDown = false;
        return false;
    }
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    switch (s->step()) {
    case FirstLaunchStep::allAppsHotkey:
        // allAppsTriggerDown is deliberately left set, so the key can be pressed several times to
        // move through the switcher before the modifiers are released.
        if (!allAppsTriggerDown || event.keyCode != allAppsKeyCode()) return false;
        s->setAllAppsMainKeyPressed(false);
        switcher.handleTriggerKeyUp(allAppsKeyCode());
        return true;
    case FirstLaunchStep::switchApp:
        if (!triggerDown || event.keyCode != keyCode) return false;
        s->setMainKeyPressed(false);
        switcher.handleTriggerKeyUp(keyCode);
        return true;
    case FirstLaunchStep::minimize:
    case FirstLaunchStep::close: {
        const bool isClose = s->step() == FirstLaunchStep::close;
        const std::optional<ActionPhase>& phase = isClose ? closeProgress : minimizeProgress;
        // Covers armed and actioned phases alike, because the hot key may come up before or after
        // the action key.
        if (event.keyCode == keyCode && phase) {
            s->setMainKeyPressed(false);
            switcher.handleTriggerKeyUp(keyCode);
            return true;
        }
        const std::optional<events::KeyCode> recorded =
            recordedKeyCode(isClose ? SwitcherActionKey::close : SwitcherActionKey::minimize);
        if (!recorded || *recorded != event.keyCode) return false;
        // A release is ours only after the action was performed; before that its press was passed
        // on, and the release has to follow it.
        if (!phase || phase->kind != ActionPhase::Case::actioned) return false;
        runAfterDelay([this] { clearActionHighlights(); });
        return true;
    }
    }
    return false;
}

// Releasing the modifiers is what ends a combination. Step 1 completes right here, while steps 2
// to 4 only start a verification. The monitors post this to the main queue, so the panel may have
// gone meanwhile, hence the bubble test.
void FirstLaunchHintController::handleFlagsChanged(const events::AppEvent& event)
{
    FirstLaunchHintSelection* s = currentSelection.get();
    if (!s || !bubble || presentingSettings || s->completedAllSteps()) return;
    const bool targetReleased = !targetHeld(event.modifierFlags);
    switch (s->step()) {
    case FirstLaunchStep::allAppsHotkey: {
        if (!allAppsTriggerDown) return;
        // Releasing an unrelated modifier also arrives here; as long as the wanted ones are still
        // down the combination goes on.
        if (trainedModifiersHeld(event.modifierFlags, trainedModifierBits(SwitcherSettings::allAppsHotkeyModifiers())))
            return;
        allAppsTriggerDown = false;
        s->setAllAppsMainKeyPressed(false);
        completeStep(StepCause::keys);
        runAfterDelay([this] { reactivatePanel(); });
        return;
    }
    case FirstLaunchStep::switchApp:
        if (!targetReleased || !triggerDown) return;
        triggerDown = false;
        runAfterDelay([this] { clearActionHighlights(); });
        verifySwitch(s->app().bundleID);
        return;
    case FirstLaunchStep::minimize:
    case FirstLaunchStep::close: {
        const bool isClose = s->step() == FirstLaunchStep::close;
        std::optional<ActionPhase>& progress = isClose ? closeProgress : minimizeProgress;
        if (!targetReleased || !progress) return;
        // phase must be a copy, since progress refers to the member that is reset next. Clearing
        // it before verifying means the next hot key press arms a new attempt instead of meeting
        // the old one.
        const ActionPhase phase = *progress;
        progress.reset();
        s->setMainKeyPressed(false);
        if (isClose) s->setCloseKeyPressed(false);
        else s->setMinimizeKeyPressed(false);
        // An armed phase is dropped: the hot key has to be taken again.
        if (phase.kind != ActionPhase::Case::actioned || !phase.targetWindow) return;
        if (isClose) verifyClose(*phase.targetWindow, phase.windowID, phase.attempt);
        else verifyMinimize(*phase.targetWindow, phase.windowID, phase.attempt);
        return;
    }
    }
}

// Takes the place of handleKeyDown for step 1 when the press was intercepted as command-Tab. It
// only updates the tutorial's state and does not call the switcher. As with an ordinary key-up,
// the release leaves allAppsTriggerDown set, and handleFlagsChanged completes the step.
void FirstLaunchHintController::handleCommandTabIntercept(bool isPressed)
{
    if (!bubble || presentingSettings || !tutorialPermissionsGranted()) return;
    FirstLaunchHintSelection* s = currentSelection.get();
    if (!s || s->completedAllSteps() || s->step() != FirstLaunchStep::allAppsHotkey) return;
    // The tap catches command-Tab only; another all-apps combination is not what it saw.
    if (SwitcherSettings::allAppsHotkeyModifiers() & (events::kControlFlag | events::kOptionFlag)) return;
    if (isPressed) {
        allAppsTriggerDown = true;
        s->setAllAppsMainKeyPressed(true);
    } else {
        s->setAllAppsMainKeyPressed(false);
    }
}

// --- Esc in the switcher ---

void FirstLaunchHintController::handleEscapeCancel()
{
    FirstLaunchHintSelection* s = currentSelection.get();
    if (!bubble || !s || s->completedAllSteps()) return;
    s->setEscPressed(true);
    // A second Esc during the highlight restarts the delay, so one timer at a time is pending.
    if (escHighlightReset) escHighlightReset->cancel();
    // Dropping the phase keeps the later modifier release from starting a verification for a
    // switcher the user has cancelled.
    if (s->step() == FirstLaunchStep::minimize) minimizeProgress.reset();
    if (s->step() == FirstLaunchStep::close) closeProgress.reset();
    // In step 1 Esc only lights up its key; the step itself still has to be done with the hot key.
    const bool completing = s->step() != FirstLaunchStep::allAppsHotkey;
    const StepToken token = currentStepToken();
    std::weak_ptr<bool> weak = alive;
    escHighlightReset = dispatch::main().asyncAfter(kEscapeHighlightDuration, [weak, this, completing, token] {
        if (weak.lock()) endEscapeHighlight(completing, token);
    });
    escHighlightDue = dispatch::uptime() + kEscapeHighlightDuration;
}

void FirstLaunchHintController::endEscapeHighlight(bool completing, const StepToken& token)
{
    escHighlightReset.reset();
    if (!currentSelection) return;
    // The highlight is cleared even if the token is stale; only completing the step depends on it.
    currentSelection->setEscPressed(false);
    // The step the Esc finished may have changed meanwhile (back, an app card, a confirmation).
    if (!completing || currentStepToken() != token) return;
    completeStep(StepCause::escape);
    runAfterDelay([this] { reactivatePanel(); });
}

// Gives the time, on the dispatch uptime clock, at which the pending Esc highlight ends, or
// nothing if none is pending. The cancelled check matters because escHighlightDue keeps its last
// value.
std::optional<dispatch::Seconds> FirstLaunchHintController::escHighlightResetDue() const
{
    if (!escHighlightReset || escHighlightReset->isCancelled()) return std::nullopt;
    return escHighlightDue;
}

// --- Step changes ---

void FirstLaunchHintController::completeStep(StepCause cause)
{
    FirstLaunchHintSelection* s = currentSelection.get();
    if (!s || s->completedAllSteps()) return;
    // Taken before advance, because the log and the listener need the step just finished, not the
    // one that follows.
    const FirstLaunchStep noted = s->step();
    s->advance();
    minimizeProgress.reset();
    closeProgress.reset();
    s->setMainKeyPressed(false);
    s->setAllAppsMainKeyPressed(false);
    s->setMinimizeKeyPressed(false);
    s->setCloseKeyPressed(false);
    triggerDown = false;
    allAppsTriggerDown = false;
    const bool last = noted == FirstLaunchStep::close;
    log(QStringLiteral("学习步骤完成 step=%1 全部完成=%2")
            .arg(rawValue(noted) + 1)
            .arg(last ? QStringLiteral("true") : logBool(s->completedAllSteps())));
    // Written only when the last step is done, so a tutorial dismissed halfway is still offered by
    // the next showIfNeeded.
    if (s->completedAllSteps()) defaults::set(QStringLiteral("app.firstLaunchHintShown"), platform::Value(true));
    noteStepChange(noted, cause);
    requestRelayoutLater();
}

// Every step change has to pass through here: raising the generation makes an Esc completion still
// pending for the old step stale, even when the step value ends up the same.
void FirstLaunchHintController::noteStepChange(FirstLaunchStep from, StepCause cause)
{
    ++stepGeneration;
    if (listener.stepChanged && currentSelection)
        listener.stepChanged(from, currentSelection->step(), currentSelection->completedAllSteps(), cause);
    announcedStep = currentSelection ? currentSelection->step() : FirstLaunchStep::allAppsHotkey;
}

void FirstLaunchHintController::resetTriggersAndPhases()
{
    triggerDown = false;
    allAppsTriggerDown = false;
    minimizeProgress.reset();
    closeProgress.reset();
}

// Called through the selection's onChange, so key handling and the switcher calls follow the
// chosen app.
void FirstLaunchHintController::updateTargetHotkey(const DockApp& app)
{
    keyCode = app.keyCode;
    modifiers = app.modifiers;
}

void FirstLaunchHintController::handleTutorialReset()
{
    FirstLaunchHintSelection* s = currentSelection.get();
    if (!s) return;
    resetTriggersAndPhases();
    s->setMainKeyPressed(false);
    s->setAllAppsMainKeyPressed(false);
    s->setMinimizeKeyPressed(false);
    s->setCloseKeyPressed(false);
    log(QStringLiteral("点击图标卡片，教程重置回第二步 app=%1").arg(s->app().name));
    // The selection does not tell us where it came from, so the last announced step serves as the
    // origin.
    noteStepChange(announcedStep, StepCause::appCard);
    requestRelayoutLater();
}

// Does nothing on the first step or once everything is complete; from there restart is the way
// back.
void FirstLaunchHintController::goBack()
{
    FirstLaunchHintSelection* s = currentSelection.get();
    if (!s || s->completedAllSteps() || s->step() == FirstLaunchStep::allAppsHotkey) return;
    resetTriggersAndPhases();
    const FirstLaunchStep from = s->step();
    s->stepBack();
    log(QStringLiteral("学习步骤回退 step=%1").arg(rawValue(s->step()) + 1));
    noteStepChange(from, StepCause::back);
    requestRelayoutLater();
}

// Unlike goBack this also works after completion, so the completed mark is cleared as well. The
// stored shown flag stays, so showIfNeeded will not offer the tutorial again because of a restart.
void FirstLaunchHintController::restart()
{
    FirstLaunchHintSelection* s = currentSelection.get();
    if (!s) return;
    resetTriggersAndPhases();
    const FirstLaunchStep from = s->step();
    s->setCompletedAllSteps(false);
    s->setStep(FirstLaunchStep::allAppsHotkey);
    s->clearKeyHighlights();
    log(QStringLiteral("学习步骤重来，回到第一步"));
    noteStepChange(from, StepCause::restart);
    requestRelayoutLater();
}

// --- Delayed work ---

void FirstLaunchHintController::requestRelayoutLater()
{
    // Posted instead of called directly, so the panel is measured after the current handler has
    // finished changing state.
    std::weak_ptr<bool> weak = alive;
    dispatch::main().async([weak, this] {
        if (weak.lock()) requestRelayout();
    });
}

// This work has no handle and tearDown does not cancel it. A body can therefore run after the
// panel was dismissed or replaced, and must test bubble or currentSelection itself, as
// clearActionHighlights and reactivatePanel do.
void FirstLaunchHintController::runAfterDelay(std::function<void()> body)
{
    std::weak_ptr<bool> weak = alive;
    dispatch::main().asyncAfter(kReactivateDelay, [weak, body = std::move(body)] {
        if (weak.lock()) body();
    });
}

void FirstLaunchHintController::clearActionHighlights()
{
    if (!bubble || !currentSelection) return;
    currentSelection->setMainKeyPressed(false);
    currentSelection->setMinimizeKeyPressed(false);
    currentSelection->setCloseKeyPressed(false);
}

} // namespace velmor
