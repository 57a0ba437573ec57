/*
 * Presents the tutorial panel, routes events to the step handlers and takes everything down again.
 * show collects the apps that have a hot key, and present suspends the global hot keys, builds
 * selection, view and panel, and then installs the monitors. Key presses are handled synchronously
 * by the local monitors, because their result decides whether the event is consumed; modifier
 * changes and globally observed events are posted to the main queue. tearDown drops what belongs
 * to one presentation, but the hot key suspension outlasts it until openMainWindow resumes them.
 * Callbacks hold a weak reference to alive and check it before touching the controller.
 */
#include "tutorial/FirstLaunchHintController.h"

#include "launcher/AllAppsCommandTabBlocker.h"
#include "launcher/DockAppStore.h"
#include "launcher/GlobalHotkeyRegistry.h"
#include "platform/defaults/Defaults.h"
#include "platform/events/EventTypes.h"
#include "platform/screens/AnimationContext.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/AppServices.h"
#include "services/EntryTrace.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/FirstLaunchHintView.h"
#include "tutorial/KeyablePanel.h"
#include "tutorial/ModifierFlagsObserver.h"

#include <QUuid>

#include <algorithm>

namespace velmor {

namespace {

// The first eight characters of a UUID are its first group, ahead of any hyphen: 3f2a9c1e-...
// becomes flh-3F2A9C1E. It tags the log lines of one controller.
QString makeSessionID()
{
    return QStringLiteral("flh-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
}

const QString kSwitcherCancelByEscape = QStringLiteral("AppWindowSwitcherDidCancelByEscape");

} // namespace

FirstLaunchHintController::FirstLaunchHintController() : session(makeSessionID()) {}

FirstLaunchHintController::~FirstLaunchHintController()
{
    *alive = false;
    // The panels go before the content they display; tearDown then stops the observers and timers,
    // which it can do with no panel left.
    fadingBubble.reset();
    fadingContent.reset();
    bubble.reset();
    bubbleContent.reset();
    tearDown();
}

// One set for the whole process, created empty on first use. Since a hook may never be installed,
// callers test each one before calling it.
FirstLaunchHintDelegateHooks& FirstLaunchHintController::hooks()
{
    static FirstLaunchHintDelegateHooks installed;
    return installed;
}

FirstLaunchHintController& FirstLaunchHintController::shared()
{
    return AppServices::current().shared<FirstLaunchHintController>();
}

void FirstLaunchHintController::installDelegateHooks(FirstLaunchHintDelegateHooks installed) { hooks() = std::move(installed); }

void FirstLaunchHintController::log(const QString& message) const
{
    // Passing both arguments in one call replaces them in a single pass, so a %1 inside the
    // message is left as it is.
    appLog(QStringLiteral("[%1,FirstLaunchHint] %2").arg(session, message));
}

void FirstLaunchHintController::showIfNeeded()
{
    traceEntry(QStringLiteral("FirstLaunchHintController.showIfNeeded"));
    // completeStep stores this key after the last step. show does not look at it, so an explicit
    // call presents the tutorial again.
    if (defaults::object(QStringLiteral("app.firstLaunchHintShown"))) return;
    show();
}

void FirstLaunchHintController::show()
{
    traceEntry(QStringLiteral("FirstLaunchHintController.show"));
    ++requests;
    std::vector<DockApp> apps;
    for (const DockApp& app : DockAppStore::shared().apps)
        if (app.hasHotkey()) apps.push_back(app);
    // Leaves before present, so with nothing to train the global hot keys are not suspended.
    if (apps.empty()) {
        log(QStringLiteral("无已注册热键应用，跳过引导展示"));
        return;
    }
    // The first app with a hot key, in the store's order, is the one trained at the start; picking
    // another card in the panel changes it later.
    const DockApp target = apps.front();
    present(apps, target);
    log(QStringLiteral("展示引导 apps=%1 热键=%2").arg(apps.size()).arg(target.keyDisplay));
}

FirstLaunchHintContent::Actions FirstLaunchHintController::actions()
{
    // The bubble outlives nothing of ours, but its callbacks may run from a click during a fade.
    std::weak_ptr<bool> weak = alive;
    // The wrapped callback passes the controller first and then whatever the content supplies, so
    // one helper serves callbacks with and without a permission argument.
    auto guarded = [weak, this](auto body) {
        return [weak, this, body](auto&&... args) {
            if (weak.lock()) body(*this, args...);
        };
    };
    return {
        .onOpenMainWindow = guarded([](FirstLaunchHintController& c) { c.openMainWindow(); }),
        .onOpenSettings = guarded([](FirstLaunchHintController& c, AppPermission p) { c.openPermissionSettings(p); }),
        .onGoBack = guarded([](FirstLaunchHintController& c) { c.goBack(); }),
        .onRestart = guarded([](FirstLaunchHintController& c) { c.restart(); }),
    };
}

// The order matters: the earlier presentation is removed first, then state and selection are
// created, then the view that refers to them, and finally the panel and its monitors. The panel is
// shown last.
void FirstLaunchHintController::present(const std::vector<DockApp>& apps, const DockApp& target)
{
    traceEntry(QStringLiteral("FirstLaunchHintController.present"), [&] {
        platform::ValueArray ids;
        for (const DockApp& app : apps) ids.emplace_back(app.bundleID);
        return platform::ValueDict{{QStringLiteral("apps"), platform::Value(std::move(ids))},
                                   {QStringLiteral("target"), platform::Value(target.bundleID)}};
    });
    if (bubble) bubble->panel().orderOut();
    // A presentation over an earlier one keeps the suspension it holds and drops its panel, monitors
    // and observers first, so each event reaches each handler once.
    bubble.reset();
    bubbleContent.reset();
    hintView = nullptr;
    tearDown();
    // The flag keeps suspendAll and resumeAll paired: presenting twice suspends once, and
    // openMainWindow resumes once.
    if (!holdsSuspension) {
        GlobalHotkeyRegistry::shared().suspendAll();
        holdsSuspension = true;
    }
    if (hooks().hideMainWindowForFirstLaunchHint) hooks().hideMainWindowForFirstLaunchHint();

    relayoutPanel = nullptr;
    // Set directly, because onChange is connected only further down and reports later choices.
    keyCode = target.keyCode;
    modifiers = target.modifiers;
    presentedApps = apps;

    flags = std::make_unique<ModifierFlagsObserver>();
    flags->start();
    currentSelection = std::make_unique<FirstLaunchHintSelection>(apps, target);
    std::weak_ptr<bool> weak = alive;
    announcedStep = FirstLaunchStep::allAppsHotkey;
    currentSelection->onChange = [weak, this](const DockApp& app) {
        if (weak.lock()) updateTargetHotkey(app);
    };
    currentSelection->onResetTutorial = [weak, this] {
        if (weak.lock()) handleTutorialReset();
    };
    activeObserver.emplace(notifications::defaultCenter(), notifications::defaultCenter().addObserver(
        notifications::kApplicationDidBecomeActive,
        [weak, this](const notifications::Notification&) {
            if (weak.lock()) handleDidBecomeActive();
        },
        dispatch::main()));

    // The frame has to be known before the view exists, as the view takes the measured width and
    // the arrow position that follows from the placement.
    const Measurement measured = measure(apps, target);
    measuredWidth = measured.contentWidth;
    const PanelPlacement placed = panelFrame(measured.height, measuredWidth, kInset, 0);

    bubbleContent = std::make_unique<FirstLaunchHintView>(apps, *flags, *currentSelection, measuredWidth,
                                                          placed.arrowCenterX, actions());
    hintView = static_cast<FirstLaunchHintView*>(bubbleContent.get());
    hintView->setFixedSize(int(placed.frame.width), int(placed.frame.height));
    permissionsConnection = QObject::connect(hintView->content(), &FirstLaunchHintContent::missingPermissionsChanged,
                                             hintView, [weak, this] {
                                                 if (weak.lock()) requestRelayout();
                                             });
    // Serves as a switch as well: while it is null, as after tearDown, requestRelayout does
    // nothing.
    relayoutPanel = [weak, this] {
        if (weak.lock()) relayoutIfHeightChanged();
    };

    bubble = std::make_unique<KeyablePanel>(placed.frame);
    screens::Panel& window = bubble->panel();
    window.setStyleMask(screens::kStyleNonactivatingPanel);
    window.setOpaque(false);
    window.setHasShadow(false);
    window.setMovable(false);
    // The panel has to remain visible while the user is in another app, which the steps themselves
    // bring about.
    window.setHidesOnDeactivate(false);
    window.setLevel(kPanelLevel);
    // Lets the panel follow the user to every space and sit beside full-screen apps, where a
    // switch may lead.
    window.setCollectionBehavior(screens::kCanJoinAllSpaces | screens::kFullScreenAuxiliary);
    window.setContentView(hintView);
    // Comes after bubble is set, since handlers such as handleFlagsChanged and handleEscapeCancel
    // return at once without it.
    installMonitors();

    // Layout is finished while the panel is still out of sight, so the fade starts from the final
    // picture.
    bubble->layOutContent();
    window.setAlphaValue(0);
    window.orderFrontRegardless();
    // Local monitors see only events delivered to our own app, so it has to be active with the
    // panel as key window for the trained keys to be consumed.
    workspace::own::activate(true);
    window.makeKey();
    screens::AnimationContext::runAnimationGroup([&window](screens::AnimationContext& context) {
        context.duration = kFadeInDuration;
        window.animator().setAlphaValue(1);
    });
    if (listener.presented) listener.presented();
}

// Local monitors cover the time our app is active, global ones the time another app is. The two do
// not overlap, so an event is handled once. Returning no event consumes it, returning the event
// passes it on.
void FirstLaunchHintController::installMonitors()
{
    std::weak_ptr<bool> weak = alive;
    const events::EventMask keyDown = events::eventMask(events::kEventKeyDown);
    const events::EventMask keyUp = events::eventMask(events::kEventKeyUp);
    const events::EventMask flagsMask = events::eventMask(events::kEventFlagsChanged);
    eventMonitors.localKeyMonitor = events::addLocalMonitor(keyDown, [weak, this](const events::AppEvent& e) {
        const bool consumed = weak.lock() && handleKeyDown(e);
        return consumed ? std::nullopt : std::optional<events::AppEvent>(e);
    });
    eventMonitors.localKeyUpMonitor = events::addLocalMonitor(keyUp, [weak, this](const events::AppEvent& e) {
        const bool consumed = weak.lock() && handleKeyUp(e);
        return consumed ? std::nullopt : std::optional<events::AppEvent>(e);
    });
    // Shared by both flags monitors. The event is copied into the posted block because the
    // reference is good only during the callback.
    auto flagsLater = [weak, this](const events::AppEvent& e) {
        dispatch::main().async([weak, this, e] {
            if (weak.lock()) handleFlagsChanged(e);
        });
    };
    eventMonitors.globalFlagsMonitor = events::addGlobalMonitor(flagsMask, flagsLater);
    // Modifier changes are observed but never consumed, so the rest of the app keeps a correct
    // picture of what is held.
    eventMonitors.localFlagsMonitor = events::addLocalMonitor(flagsMask, [flagsLater](const events::AppEvent& e) {
        flagsLater(e);
        return std::optional<events::AppEvent>(e);
    });
    eventMonitors.globalKeyMonitor = events::addGlobalMonitor(keyDown | keyUp, [weak, this](const events::AppEvent& e) {
        dispatch::main().async([weak, this, e] {
            // Tested when the block runs, not when it was posted, because the panel may be
            // dismissed or System Settings opened in between.
            if (!weak.lock() || !bubble || presentingSettings) return;
            if (e.type == events::kEventKeyDown) handleKeyDown(e);
            else handleKeyUp(e);
        });
    });
    notifications::Center& center = notifications::defaultCenter();
    escCancelObserver.emplace(center, center.addObserver(
                                          kSwitcherCancelByEscape,
                                          [weak, this](const notifications::Notification&) {
                                              if (weak.lock()) handleEscapeCancel();
                                          },
                                          dispatch::main()));
    commandTabInterceptObserver.emplace(
        center, center.addObserver(
                    kAllAppsCommandTabIntercepted,
                    [weak, this](const notifications::Notification& n) {
                        // A missing user info, key or Bool counts as pressed.
                        bool isPressed = true;
                        if (const auto it = n.userInfo.find(QStringLiteral("isPressed")); it != n.userInfo.end())
                            if (const std::optional<bool> value = it->second.asBool()) isPressed = *value;
                        if (weak.lock()) handleCommandTabIntercept(isPressed);
                    },
                    dispatch::main()));
}

void FirstLaunchHintController::removeActiveObserver() { activeObserver.reset(); }

// Ends one presentation but leaves the panel to the caller: present and the destructor destroy it
// first, while dismiss keeps it for the fade. Each pointer is tested, so it also works before the
// first presentation and when called twice. holdsSuspension is left alone on purpose.
void FirstLaunchHintController::tearDown()
{
    if (flags) flags->stop();
    if (permissionsConnection) QObject::disconnect(permissionsConnection);
    flags.reset();
    currentSelection.reset();
    presentingSettings = false;
    triggerDown = false;
    allAppsTriggerDown = false;
    minimizeProgress.reset();
    closeProgress.reset();
    if (escHighlightReset) escHighlightReset->cancel();
    escHighlightReset.reset();
    // Whatever this presentation started is stale from now on.
    ++presentation;
    removeActiveObserver();
    eventMonitors = {};
    escCancelObserver.reset();
    commandTabInterceptObserver.reset();
    relayoutPanel = nullptr;
}

// Moving the panel out leaves bubble empty at once, so a second dismiss returns early and handlers
// that test bubble stop reacting while the fade still runs. The hot key suspension is not ended
// here.
void FirstLaunchHintController::dismiss(const QString& reason)
{
    traceEntry(QStringLiteral("FirstLaunchHintController.dismiss"),
               [&] { return platform::ValueDict{{QStringLiteral("reason"), platform::Value(reason)}}; });
    if (!bubble) return;
    // The bubble fades with its content as it is; both live until the fade ends.
    fadingBubble = std::move(bubble);
    fadingContent = std::move(bubbleContent);
    hintView = nullptr;
    tearDown();
    KeyablePanel* fading = fadingBubble.get();
    std::weak_ptr<bool> weak = alive;
    screens::AnimationContext::runAnimationGroup(
        [fading](screens::AnimationContext& context) {
            context.duration = kFadeOutDuration;
            fading->panel().animator().setAlphaValue(0);
        },
        [weak, this, fading] {
            // If another panel was dismissed during this fade, fadingBubble already holds that one
            // and the first is destroyed. The comparison keeps the older completion from cutting
            // the newer fade short.
            if (!weak.lock() || fadingBubble.get() != fading) return;
            fading->panel().orderOut();
            fadingBubble.reset();
            fadingContent.reset();
        });
    log(QStringLiteral("首次引导消失 reason=%1").arg(reason));
    if (listener.dismissed) listener.dismissed(reason);
}

void FirstLaunchHintController::openMainWindow()
{
    // A second click during the fade finds no bubble and does nothing.
    if (!bubble) return;
    if (holdsSuspension) {
        // Cleared before the call, so a nested call arriving from resumeAll would not resume a
        // second time.
        holdsSuspension = false;
        GlobalHotkeyRegistry::shared().resumeAll();
    }
    if (hooks().showMainWindow) hooks().showMainWindow();
    dismiss(QStringLiteral("前往主页"));
}

void FirstLaunchHintController::setPanelLevel(int level)
{
    if (!bubble) return;
    bubble->panel().setLevel(level);
    if (listener.levelChanged) listener.levelChanged(level);
}

void FirstLaunchHintController::openPermissionSettings(AppPermission permission)
{
    traceEntry(QStringLiteral("FirstLaunchHintController.openPermissionSettings"),
               [&] { return platform::ValueDict{{QStringLiteral("permission"), platform::Value(caseName(permission))}}; });
    // While set, modifier changes, command-Tab notices and globally seen keys are ignored, so
    // typing in System Settings does not advance the tutorial. handleDidBecomeActive clears it.
    presentingSettings = true;
    // At its usual level the panel could cover the settings window the user has been sent to.
    setPanelLevel(screens::kNormalWindowLevel);
    permissions::openSystemSettings(permission);
    log(QStringLiteral("前往系统设置权限=%1，临时降低气泡层级").arg(caseName(permission)));
}

void FirstLaunchHintController::handleDidBecomeActive()
{
    // Our own activate calls lead here too; only a return from System Settings has a level to
    // restore.
    if (!presentingSettings || !bubble) return;
    presentingSettings = false;
    setPanelLevel(kPanelLevel);
    bubble->panel().orderFrontRegardless();
    bubble->panel().makeKey();
}

void FirstLaunchHintController::requestRelayout()
{
    if (relayoutPanel) relayoutPanel();
}

// Runs after a delay once a step is finished, because the switcher may have brought another app
// forward. Taking the focus back lets the local monitors receive the keys of the next step.
void FirstLaunchHintController::reactivatePanel()
{
    if (!bubble) return;
    workspace::own::activate(true);
    bubble->panel().makeKey();
}

} // namespace velmor
