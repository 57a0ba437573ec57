// Steps 2 to 4 are done when their effect shows: the tutorial app in front, the window minimized,
// the window gone. Each confirmation checks 0.15 s apart on the main queue and gives up after a fixed
// number of checks. Nothing cancels one; each carries the token of the step it was started for, and
// a check that finds the token no longer current ends without effect (no completion, no time-out
// line, nothing cleared), so a slow check never finishes the step that followed. The fall-back
// look-ups touch only the tutorial app's own process and windows. Main thread.

#include "tutorial/FirstLaunchHintController.h"

#include "inventory/AppWindowMonitor.h"
#include "platform/ax/Accessibility.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/workspace/Workspace.h"
#include "thumbnails/AXWindowReaders.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/KeyablePanel.h"

namespace velmor {

namespace {

std::optional<uint32_t> readWindowNumber(const ax::Element& window)
{
    const ax::WindowResult read = ax::getWindow(window);
    if (read.status != ax::kAXErrorSuccess) return std::nullopt;
    return read.wid;
}

std::optional<ax::Element> focusedWindowOf(int32_t pid)
{
    const ax::AttributeResult focused = ax::copyAttribute(ax::createApplication(pid), ax::kAXFocusedWindowAttribute);
    if (!focused.ok()) return std::nullopt;
    std::optional<ax::Element> element = focused.value.asElement();
    if (!element || element->isNull()) return std::nullopt;
    return element;
}

bool isUsableWindow(const ax::Element& window) { return axIsStandardWindow(window) && !axWindowIsMinimized(window); }

QString widText(const std::optional<uint32_t>& wid) { return wid ? QString::number(*wid) : QStringLiteral("nil"); }

} // namespace

std::optional<workspace::RunningApplication> FirstLaunchHintController::targetRunningApplication() const
{
    if (!currentSelection) return std::nullopt;
    const QString& bundleID = currentSelection->app().bundleID;
    if (const std::optional<workspace::RunningApplication> front = workspace::frontmostApplication();
        front && front->processIdentifier() != workspace::own::pid() && front->bundleIdentifier() == bundleID)
        return front;
    const std::vector<workspace::RunningApplication> running = workspace::runningApplications(bundleID);
    if (running.empty()) return std::nullopt;
    return running.front();
}

std::optional<ax::Element> FirstLaunchHintController::pendingWindow(const workspace::RunningApplication& app)
{
    if (const std::optional<ax::Element> focused = focusedWindowOf(app.processIdentifier());
        focused && isUsableWindow(*focused))
        return focused;
    const auto listed = AppWindowMonitor::shared().windows(app);
    if (!listed) return std::nullopt;
    for (const auto& [wid, element] : *listed)
        if (isUsableWindow(element)) return element;
    return std::nullopt;
}

void FirstLaunchHintController::verifySwitch(const QString& bundleID)
{
    startConfirmation({.check = ConfirmationCheck::switchApp, .remaining = kSwitchChecks, .bundleID = bundleID});
}

void FirstLaunchHintController::verifyMinimize(const ax::Element& window, std::optional<uint32_t> windowID, int attempt)
{
    // The number only names the window in the time-out line.
    if (!windowID) windowID = readWindowNumber(window);
    startConfirmation({.check = ConfirmationCheck::minimize, .remaining = kMinimizeChecks, .window = window,
                       .windowID = windowID, .attempt = attempt});
}

void FirstLaunchHintController::verifyClose(const ax::Element& window, std::optional<uint32_t> windowID, int attempt)
{
    if (!windowID) windowID = readWindowNumber(window);
    if (windowID == 0u) windowID.reset();
    startConfirmation({.check = ConfirmationCheck::close, .remaining = kCloseChecks, .window = window,
                       .windowID = windowID, .attempt = attempt});
}

void FirstLaunchHintController::startConfirmation(Confirmation confirmation)
{
    confirmation.token = currentStepToken();
    auto run = std::make_shared<Confirmation>(std::move(confirmation));
    confirmations.push_back(run);
    if (listener.confirmation) listener.confirmation(*run, ConfirmationState::started);
    std::weak_ptr<bool> weak = alive;
    dispatch::main().asyncAfter(kCheckInterval, [weak, this, run] {
        if (weak.lock()) runCheck(run, true);
    });
}

void FirstLaunchHintController::runCheck(const std::shared_ptr<Confirmation>& run, bool first)
{
    // A dismissed bubble and a changed step both make the token stale.
    if ((first && !bubble) || run->token != currentStepToken()) {
        finishConfirmation(run, ConfirmationState::dropped);
        return;
    }
    --run->remaining;
    ++run->checks;
    bool seen = false;
    switch (run->check) {
    case ConfirmationCheck::switchApp: seen = checkSwitch(*run); break;
    case ConfirmationCheck::minimize: seen = checkMinimized(*run); break;
    case ConfirmationCheck::close: seen = checkClosed(*run); break;
    }
    if (seen) {
        finishConfirmation(run, ConfirmationState::succeeded);
        completeStep(StepCause::confirmation);
        if (run->check == ConfirmationCheck::switchApp) runAfterDelay([this] { reactivatePanel(); });
        return;
    }
    if (run->remaining < 1) {
        finishConfirmation(run, ConfirmationState::timedOut);
        timeOut(*run);
        return;
    }
    std::weak_ptr<bool> weak = alive;
    dispatch::main().asyncAfter(kCheckInterval, [weak, this, run] {
        if (weak.lock()) runCheck(run, false);
    });
}

bool FirstLaunchHintController::checkSwitch(const Confirmation& run) const
{
    const std::optional<workspace::RunningApplication> front = workspace::frontmostApplication();
    if (!front) return false;
    const std::optional<QString> bundleID = front->bundleIdentifier();
    return bundleID && *bundleID == run.bundleID;
}

bool FirstLaunchHintController::checkMinimized(const Confirmation& run)
{
    return run.window && axWindowIsMinimized(*run.window);
}

bool FirstLaunchHintController::checkClosed(const Confirmation& run) const
{
    if (run.windowID) {
        const std::optional<platform::ValueArray> info =
            windowserver::copyWindowInfo(windowserver::kCGWindowListOptionIncludingWindow, *run.windowID);
        return info && info->empty();
    }
    // Without a number: gone once the tutorial app's focused window is another one, or none.
    const std::optional<workspace::RunningApplication> app = targetRunningApplication();
    if (!app) return false;
    const std::optional<ax::Element> focused = focusedWindowOf(app->processIdentifier());
    if (!focused) return true;
    const std::optional<uint32_t> focusedNumber = readWindowNumber(*focused);
    if (!focusedNumber) return false;
    const std::optional<uint32_t> targetNumber = run.window ? readWindowNumber(*run.window) : std::nullopt;
    return !targetNumber || *targetNumber != *focusedNumber;
}

void FirstLaunchHintController::finishConfirmation(const std::shared_ptr<Confirmation>& run, ConfirmationState state)
{
    std::erase(confirmations, run);
    if (listener.confirmation) listener.confirmation(*run, state);
}

void FirstLaunchHintController::timeOut(const Confirmation& run)
{
    if (run.check == ConfirmationCheck::switchApp) {
        // The trigger state is clear already: the user simply tries again.
        log(QStringLiteral("第2步切换确认超时 bundleID=%1，等待用户继续").arg(run.bundleID));
        return;
    }
    const bool isClose = run.check == ConfirmationCheck::close;
    log(QStringLiteral("%1确认超时 wid=%2，等待用户重试")
            .arg(isClose ? QStringLiteral("第4步关闭") : QStringLiteral("第3步最小化"), widText(run.windowID)));
    // A newer attempt armed since keeps its phase and its lit keys.
    std::optional<ActionPhase>& phase = isClose ? closeProgress : minimizeProgress;
    if (phase && phase->attempt != run.attempt) return;
    phase.reset();
    if (!currentSelection) return;
    currentSelection->setMainKeyPressed(false);
    if (isClose) currentSelection->setCloseKeyPressed(false);
    else currentSelection->setMinimizeKeyPressed(false);
}

std::vector<FirstLaunchHintController::Confirmation> FirstLaunchHintController::runningConfirmations() const
{
    std::vector<Confirmation> out;
    out.reserve(confirmations.size());
    for (const auto& run : confirmations) out.push_back(*run);
    return out;
}

} // namespace velmor
