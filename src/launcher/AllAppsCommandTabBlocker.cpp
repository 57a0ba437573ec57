/*
 * Swallows Command-Tab before the system sees it and turns it into press and release calls on the
 * switcher link, with a notification for each. install() sets up an event tap whose callback leads
 * to handle(), where true means the event is dropped. tabDownIntercepted ties a swallowed press to
 * its release, which is sent by handle() or, if the tap is taken down first, by uninstall().
 */
#include "launcher/AllAppsCommandTabBlocker.h"

#include "launcher/SwitcherLink.h"
#include "platform/Diagnostics.h"
#include "platform/ax/Accessibility.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/notifications/NotificationCenter.h"
#include "services/AppLog.h"
#include "services/AppServices.h"

namespace velmor {

using namespace events;

namespace {

// Command alone among command, option and control; shift and the other bits are not looked at, so
// Shift-Command-Tab (reverse travel) is caught too.

void announce(bool isPressed)
{
    notifications::defaultCenter().post(kAllAppsCommandTabIntercepted, platform::Value(),
                                        {{QStringLiteral("isPressed"), platform::Value(isPressed)}});
}

} // namespace

AllAppsCommandTabBlocker& AllAppsCommandTabBlocker::shared()
{
    return AppServices::current().shared<AllAppsCommandTabBlocker>();
}

// `self` is a shared cell pointing back at this object. The tap callback holds it weakly, and the
// destructor nulls it before dropping the tap, so a late event passes through untouched.
AllAppsCommandTabBlocker::AllAppsCommandTabBlocker() : self(std::make_shared<AllAppsCommandTabBlocker*>(this)) {}

AllAppsCommandTabBlocker::~AllAppsCommandTabBlocker()
{
    *self = nullptr;
    tap.reset();
}

void AllAppsCommandTabBlocker::install()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    // Ends any press held under the old tap and clears isInstalled, so the early returns below
    // leave a consistent "not installed" state.
    uninstall();
    if (!ax::isProcessTrusted()) {
        appLog(QStringLiteral("[AllAppsCommandTabBlocker] 无辅助功能权限，不安装 ⌘Tab 拦截 tap"));
        return;
    }
    std::weak_ptr<AllAppsCommandTabBlocker*> weak = self;
    auto installed = MainRunLoopTap::install(
        TapLocation::hid, TapPlacement::headInsert, TapOptions::defaultTap,
        eventMask(kEventKeyDown) | eventMask(kEventKeyUp),
        [weak](EventType type, const TapEvent& event) -> std::optional<TapEvent> {
            auto alive = weak.lock();
            if (!alive || !*alive) return event;
            if ((*alive)->handle(type, event)) return std::nullopt;
            return event;
        });
    if (auto* failure = std::get_if<MainRunLoopTap::Failure>(&installed)) {
        // Without a run-loop source the tap is given up silently.
        if (*failure == MainRunLoopTap::Failure::tapCreate)
            appLog(QStringLiteral("[AllAppsCommandTabBlocker] ⌘Tab 拦截 tap 创建失败（可能无辅助功能权限）"));
        return;
    }
    tap = std::move(std::get<MainRunLoopTap>(installed));
    isInstalled = true;
    appLog(QStringLiteral("[AllAppsCommandTabBlocker] ⌘Tab 拦截 tap 安装成功，系统原生应用切换器已屏蔽"));
}

void AllAppsCommandTabBlocker::uninstall()
{
    tap.reset();
    isInstalled = false;
    // The key-up of a swallowed press would pass the next tap unseen, or meet no tap at all: end
    // the press now, or the switcher keeps Tab held for good.
    if (tabDownIntercepted) {
        // Cleared before the callbacks run, so a nested call does not send the release twice.
        tabDownIntercepted = false;
        appLog(QStringLiteral("[AllAppsCommandTabBlocker] 按住时卸载，补发松开"));
        if (const auto& keyUp = switcherLink().triggerKeyUp) keyUp(tabKeyCode);
        announce(false);
    }
}

bool AllAppsCommandTabBlocker::handle(EventType type, const TapEvent& event)
{
    if (type == kEventTapDisabledByTimeout || type == kEventTapDisabledByUserInput) {
        // The system can switch a tap off, for instance after a slow callback; without this,
        // interception would stop until the next install.
        if (tap) tap->enable(true);
        return false;
    }
    const int64_t code = event.integerField(kKeyboardEventKeycodeField);
    if (code != tabKeyCode) return false;
    if (type == kEventKeyDown) {
        if ((event.flags & kCommandOptionControlMask) != kCommandFlag) return false;
        if (passThroughCount > 0) return false;
        tabDownIntercepted = true;
        // Repeats are swallowed without a new call: holding Tab through three repeats still gives
        // one press and one release.
        if (event.integerField(kKeyboardEventAutorepeatField) != 0) return true;
        if (const auto& pressed = switcherLink().allAppsHotkeyPressed) pressed(tabKeyCode, kCommandFlag);
        announce(true);
        return true;
    }
    if (type == kEventKeyUp) {
        // Modifiers are not checked here, so letting go of Command before Tab still ends the
        // press. A key-up whose press was not swallowed goes through.
        if (!tabDownIntercepted) return false;
        tabDownIntercepted = false;
        if (const auto& keyUp = switcherLink().triggerKeyUp) keyUp(tabKeyCode);
        announce(false);
        return true;
    }
    return false;
}

} // namespace velmor
