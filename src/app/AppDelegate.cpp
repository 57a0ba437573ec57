/*
 * Brings the application up in a fixed order and then keeps the Dock icon, status item and main
 * window in step with settings and activation. The main window has a life cycle of its own:
 * showMainWindow builds it on demand, losing activation with the window hidden starts a delayed
 * release, and becoming active or showing the window cancels that release. Callbacks that need the
 * delegate go through weakly, which turns them into no-ops once it is destroyed. The pending
 * release item and the window controller are shared by these paths without a lock, so they belong
 * to the main thread.
 */
#include "app/AppDelegate.h"

#include "inventory/AppWindowChange.h"
#include "inventory/AppWindowMonitor.h"
#include "launcher/DockAppStore.h"
#include "launcher/DockAutoListenManager.h"
#include "launcher/DockLaunchHotkeyManager.h"
#include "platform/Diagnostics.h"
#include "platform/ax/Accessibility.h"
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Panel.h"
#include "platform/screens/Windowing.h"
#include "platform/system/System.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLanguage.h"
#include "services/AppLog.h"
#include "services/AppPermission.h"
#include "services/AppServices.h"
#include "services/MainWindowNotifications.h"
#include "settings/GeneralSection.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/ThumbnailPrewarm.h"
#include "tutorial/FirstLaunchHintController.h"

#include <atomic>

namespace velmor {

using workspace::ActivationPolicy;

namespace {

// Atomic, so shared() can read it from any thread; it is set at launch and cleared by the
// destructor.
std::atomic<AppDelegate*> sharedDelegate{nullptr};

// A notification's object read as a boolean; absent or not a boolean is none.
std::optional<bool> boxedBool(const notifications::Notification& note) { return note.object.asBool(); }

} // namespace

// Wraps a callback so that it gets the delegate as its first argument, or does nothing once the
// delegate is gone. The weak pointer leads to a cell holding the delegate's address, not to the
// delegate, so a callback never prolongs its life. The callback's own result is dropped.
template <class F>
auto AppDelegate::weakly(F&& fn)
{
    std::weak_ptr<AppDelegate*> weak = self;
    return [weak, fn = std::forward<F>(fn)](auto&&... args) {
        auto alive = weak.lock();
        if (alive && *alive) fn(**alive, std::forward<decltype(args)>(args)...);
    };
}

AppDelegate::AppDelegate() : self(std::make_shared<AppDelegate*>(this))
{
    screens::windowing().setReopenHandler(
        weakly([](AppDelegate& d, bool hasVisibleWindows) { d.applicationShouldHandleReopen(hasVisibleWindows); }));
}

AppDelegate::~AppDelegate()
{
    *self = nullptr;
    // A failed exchange overwrites `expected`, hence the local copy. Comparing first leaves the
    // pointer alone if another delegate has been stored since.
    AppDelegate* expected = this;
    sharedDelegate.compare_exchange_strong(expected, nullptr);
    screens::windowing().setReopenHandler(nullptr);
    if (windowReleaseWorkItem) windowReleaseWorkItem->cancel();
    observations.clear();
    statusItems.statusItem.reset();
    windowController.reset();
}

AppDelegate* AppDelegate::shared() { return sharedDelegate.load(); }

// --- Start-up ---

void AppDelegate::applicationDidFinishLaunching()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    // 1-2
    sharedDelegate.store(this);
    // Read once and used twice: it suppresses the first-launch hint in step 7 and the main window
    // in step 11.
    const bool isLoginItem = isLaunchedAsLoginItem();
    // 3: the chosen interface language reaches the process's "AppleLanguages".
    applyAppleLanguagesOverride();
    // 4: the one-time Accessibility prompt; its answer is not needed here.
    permissions::request(AppPermission::accessibility);
    // 5
    installStatusItemIfEnabled();
    // 6
    registerLauncherHotkeys();
    // 7: the tutorial check waits for the first Dock synchronisation when auto-listen is on.
    if (autoListenEnabled()) {
        startAutoListen(weakly([isLoginItem](AppDelegate& d) { d.scheduleFirstLaunchHint(isLoginItem); }));
    } else {
        // Without auto-listen the hint appears no sooner than 0.7 s from here: 0.5 s for this
        // check, then 0.2 s in scheduleFirstLaunchHint.
        dispatch::main().asyncAfter(kFirstLaunchHintCheckDelay,
                                    weakly([isLoginItem](AppDelegate& d) { d.scheduleFirstLaunchHint(isLoginItem); }));
    }
    // 8
    auto& centre = notifications::defaultCenter();
    // Every handler is wrapped by weakly and its registration kept in `observations`, which the
    // destructor clears.
    auto observe = [&](const QString& name, auto handler) {
        observations.emplace_back(centre, centre.addObserver(name, weakly(handler)));
    };
    observe(notifications::kApplicationDidBecomeActive,
            [](AppDelegate& d, const notifications::Notification&) { d.applicationDidBecomeActiveAgain(); });
    observe(notifications::kApplicationDidResignActive,
            [](AppDelegate& d, const notifications::Notification&) { d.scheduleHiddenWindowRelease(); });
    observe(kShowDockChanged, [](AppDelegate& d, const notifications::Notification& n) { d.handleShowDockChange(n); });
    observe(kShowStatusBarChanged,
            [](AppDelegate& d, const notifications::Notification& n) { d.handleShowStatusBarChange(n); });
    // 9: the switcher exists before the first hot key and before the prewarms run.
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    switcher.prewarm().scheduleStartupThumbnailPrewarm();
    switcher.prewarm().scheduleStartupUIPrewarm();
    // 10: new windows are prewarmed while the switcher exists.
    AppWindowMonitor::shared().onWindowCreatedBackground = [](const AppWindowChange& change) {
        if (!AppServices::exists()) return;
        if (AppWindowSwitcher* s = AppServices::current().existing<AppWindowSwitcher>())
            s->prewarm().prewarmNewWindow(change, change.app.processIdentifier());
    };
    // 11
    if (isLoginItem) {
        // showMainWindow would have applied the policy; a login-item launch skips it, so the Dock
        // setting is applied directly.
        applyActivationPolicy();
        appLog(QStringLiteral("[AppDelegate] 登录项启动，跳过主窗口显示，后台驻留"));
    } else {
        showMainWindow();
    }
}

bool AppDelegate::isLaunchedAsLoginItem() const
{
    // Only an open-application event marked as a login item counts. With no launch event, or
    // another kind, the launch is treated as ordinary and the main window is shown.
    const std::optional<system::AppleEvent> event = system::launchAppleEvent();
    if (!event || event->eventID != system::kAEOpenApplication) return false;
    return event->enumParameter(system::keyAEPropData) == system::keyAELaunchedAsLogInItem;
}

void AppDelegate::registerLauncherHotkeys()
{
    // The first use loads the launcher apps, registers every hot key and starts the window monitor
    // when Accessibility is granted.
    DockLaunchHotkeyManager::shared().registerAll(DockAppStore::shared().apps);
}

bool AppDelegate::autoListenEnabled() const { return DockAppStore::shared().autoListenEnabled; }

void AppDelegate::startAutoListen(std::function<void()> onFirstSync)
{
    DockAutoListenManager::shared().start(std::move(onFirstSync));
}

void AppDelegate::scheduleFirstLaunchHint(bool isLoginItem)
{
    if (isLoginItem) return;
    dispatch::main().asyncAfter(kFirstLaunchHintShowDelay, [] { FirstLaunchHintController::shared().showIfNeeded(); });
}

// --- Status item ---

void AppDelegate::wireStatusItemCallbacks()
{
    statusItems.onClick = weakly([](AppDelegate& d) { d.showMainWindow(); });
    statusItems.onHide = weakly([](AppDelegate& d) { d.hideMainWindowFromStatusMenu(); });
}

void AppDelegate::installStatusItemIfEnabled()
{
    // Compares an optional: only a stored false hides the item, and a setting never written leaves
    // it shown.
    if (defaults::boolean(QStringLiteral("app.showStatusBar")) == false) return;
    wireStatusItemCallbacks();
    statusItems.install();
}

std::optional<platform::ScreenRect> AppDelegate::statusItemButtonScreenFrame() const
{
    if (!statusItems.statusItem || !statusItems.statusItem->hasButton()) return std::nullopt;
    return statusItems.statusItem->buttonScreenFrame();
}

// --- Activation policy ---

void AppDelegate::applyActivationPolicy()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    // A setting never written means that the Dock icon is shown.
    const bool showDock = defaults::boolean(QStringLiteral("app.showDock")).value_or(true);
    const ActivationPolicy policy = showDock ? ActivationPolicy::regular : ActivationPolicy::accessory;
    workspace::own::setActivationPolicy(policy);
    // The policy can be raised again after it is set, so reassertAccessoryPolicy looks once more
    // 0.3 s later and writes it only if it is no longer accessory.
    if (policy == ActivationPolicy::accessory)
        dispatch::main().asyncAfter(kAccessoryPolicyRecheckDelay, weakly([](AppDelegate& d) { d.reassertAccessoryPolicy(); }));
}

void AppDelegate::reassertAccessoryPolicy()
{
    if (workspace::own::activationPolicy() == ActivationPolicy::accessory) return;
    workspace::own::setActivationPolicy(ActivationPolicy::accessory);
    appLog(QStringLiteral("[AppDelegate] 检测到激活策略被提升为前台，补设 accessory 当前=%1")
               .arg(int(workspace::own::activationPolicy())));
}

// --- Main window ---

void AppDelegate::showMainWindow()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    // A release still pending from an earlier hide must not take away the window about to be
    // shown.
    if (windowReleaseWorkItem) windowReleaseWorkItem->cancel();
    windowReleaseWorkItem.reset();
    // Null on the first show and again after releaseHiddenMainWindow, so the window is rebuilt
    // here in both cases.
    if (!windowController) windowController = std::make_unique<MainWindowController>();
    screens::Panel& window = windowController->window()->panel();
    if (window.isMiniaturized()) window.deminiaturize();
    windowController->showWindow();
    window.makeKeyAndOrderFront();
    workspace::own::activate(false);
    // Needed on every show, not just the first: hideMainWindowFromStatusMenu forces accessory
    // whatever the setting says, and this brings the Dock icon back when it is enabled.
    applyActivationPolicy();
    // Posted last, so observers find the window in front and the policy applied.
    notifications::defaultCenter().post(kMainWindowDidShow);
}

void AppDelegate::showMainWindowForSecondStart()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    appLog(QStringLiteral("[AppDelegate] 再次启动，显示主窗口"));
    showMainWindow();
}

void AppDelegate::hideMainWindowFromStatusMenu()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    // The window is only ordered out; its controller stays, and the next show reuses it unless it
    // has been released by then.
    if (windowController && windowController->window()) windowController->window()->panel().orderOut();
    // Set directly rather than through applyActivationPolicy, which would follow the stored
    // setting and could keep the Dock icon. The setting itself is not changed.
    workspace::own::setActivationPolicy(ActivationPolicy::accessory);
    appLog(QStringLiteral("[AppDelegate] 状态栏菜单隐藏主窗口，Dock 图标临时隐藏"));
}

void AppDelegate::hideMainWindowForFirstLaunchHint()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    // Drops a release that is already pending. Unlike the status menu's hide, this one leaves the
    // activation policy as it is.
    if (windowReleaseWorkItem) windowReleaseWorkItem->cancel();
    windowReleaseWorkItem.reset();
    if (windowController && windowController->window()) windowController->window()->panel().orderOut();
    appLog(QStringLiteral("[AppDelegate] 首次引导展示，临时隐藏主窗口，等待按钮显式打开"));
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    VELMOR_CHECK(dispatch::isMainThread(), return true);
    if (!hasVisibleWindows) showMainWindow();
    return true;
}

// --- Notification handlers ---

void AppDelegate::applicationDidBecomeActiveAgain()
{
    if (windowReleaseWorkItem) windowReleaseWorkItem->cancel();
    windowReleaseWorkItem.reset();
    // Accessibility may be granted after launch, and returning to the application is when that is
    // noticed. Registering the hot keys again also starts the monitor; once it runs, later
    // activations skip this.
    if (ax::isProcessTrusted() && !AppWindowMonitor::shared().isRunning()) {
        appLog(QStringLiteral("[AppDelegate] 辅助功能权限已授予，补启动窗口监听"));
        registerLauncherHotkeys();
    }
}

void AppDelegate::scheduleHiddenWindowRelease()
{
    // A visible window is kept however long the application stays in the background.
    if (!windowController || windowController->window()->panel().isVisible()) return;
    // Restarts the wait instead of stacking a second one: going to the background at 0 s, active
    // at 10 s and to the background again at 15 s gives a release at 45 s.
    if (windowReleaseWorkItem) windowReleaseWorkItem->cancel();
    windowReleaseWorkItem = dispatch::WorkItem::create(weakly([](AppDelegate& d) { d.releaseHiddenMainWindow(); }));
    dispatch::main().asyncAfter(backgroundWindowReleaseDelay, windowReleaseWorkItem);
}

void AppDelegate::releaseHiddenMainWindow()
{
    // Cleared before the early returns, so hasPendingWindowRelease answers false even when the
    // window is kept.
    windowReleaseWorkItem.reset();
    if (!windowController) return;
    const MainWindow* window = windowController->window();
    // Things may have changed during the wait, so visibility and activation are both tested again
    // before the window is destroyed.
    if ((window && window->panel().isVisible()) || workspace::own::isActive()) return;
    windowController.reset();
    appLog(QStringLiteral("[AppDelegate] 后台延迟回收已隐藏的主窗口，释放视图树常驻内存"));
}

void AppDelegate::handleShowDockChange(const notifications::Notification& note)
{
    // Used only for the log line. applyActivationPolicy reads the stored setting, so a sender must
    // save app.showDock before posting this notification.
    const bool show = boxedBool(note).value_or(true);
    applyActivationPolicy();
    appLog(QStringLiteral("[AppDelegate] Dock 图标显隐变更 show=%1 policy=%2")
               .arg(show ? QStringLiteral("true") : QStringLiteral("false"))
               .arg(int(workspace::own::activationPolicy())));
}

void AppDelegate::handleShowStatusBarChange(const notifications::Notification& note)
{
    // Here the notification's own value decides, not the stored setting; a missing or non-boolean
    // object counts as show.
    const bool show = boxedBool(note) != false;
    if (!show) {
        statusItems.statusItem.reset();
    } else {
        // The callbacks are wired again because they are not yet set if the item was disabled at
        // launch; otherwise the same ones are simply assigned anew.
        wireStatusItemCallbacks();
        statusItems.install();
    }
    appLog(QStringLiteral("[AppDelegate] 状态栏图标显隐变更 show=%1").arg(show ? QStringLiteral("true") : QStringLiteral("false")));
}

} // namespace velmor
