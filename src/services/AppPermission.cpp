/*
 * Explains, checks and requests three permissions, and opens the settings pane for each.
 * Accessibility and screen recording are requested through a system prompt that request triggers
 * at most once per stored flag, while launch at login is registered directly and can be tried
 * again. The result of request therefore tells whether something was set going, not whether access
 * was granted; isGranted answers that from the live system state. After a false result,
 * openSystemSettings is the remaining way for the user to change the permission.
 */
#include "services/AppPermission.h"

#include "platform/ax/Accessibility.h"
#include "platform/ax/Constants.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/defaults/Defaults.h"
#include "platform/system/System.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/Localization.h"

namespace velmor {

QString permissionExplanation(AppPermission permission)
{
    switch (permission) {
    case AppPermission::accessibility:
        return L(QStringLiteral("快捷键切换应用需要「辅助功能」权限，未授权时无法切换到其他桌面空间中的窗口"));
    case AppPermission::screenRecording: return L(QStringLiteral("窗口缩略图需要「屏幕录制」权限，未授权时无法显示窗口预览"));
    case AppPermission::launchAtLogin: return L(QStringLiteral("开启开机启动后，登录系统时将自动打开 Velmor"));
    }
    return {};
}

// These names are part of the stored keys in consumeSystemPrompt as well as of trace and log
// texts; changing one makes its prompt count as unused again.
QString caseName(AppPermission permission)
{
    switch (permission) {
    case AppPermission::accessibility: return QStringLiteral("accessibility");
    case AppPermission::screenRecording: return QStringLiteral("screenRecording");
    case AppPermission::launchAtLogin: return QStringLiteral("launchAtLogin");
    }
    return {};
}

namespace permissions {

// True for the first call per permission and false from then on, across launches, because the flag
// lives in the defaults, for example under "AppPermission.systemPromptConsumed.accessibility".
bool consumeSystemPrompt(AppPermission permission)
{
    const QString key = QStringLiteral("AppPermission.systemPromptConsumed.") + caseName(permission);
    if (defaults::boolean(key).value_or(false)) return false;
    // Set before the caller shows the prompt, so the one chance is used up whatever the user
    // answers.
    defaults::set(key, platform::Value(true));
    return true;
}

bool isGranted(AppPermission permission)
{
    switch (permission) {
    case AppPermission::accessibility: return ax::isProcessTrusted();
    case AppPermission::screenRecording: return capture::preflightScreenCaptureAccess();
    // Any status other than enabled counts as not granted.
    case AppPermission::launchAtLogin: return system::loginItem().status() == system::LoginItemStatus::enabled;
    }
    return false;
}

bool request(AppPermission permission)
{
    traceEntry(QStringLiteral("AppPermission.request"),
               [&] { return platform::ValueDict{{QStringLiteral("permission"), caseName(permission)}}; });
    switch (permission) {
    case AppPermission::accessibility:
        // False here means that the prompt was used up earlier, not that access is missing.
        if (!consumeSystemPrompt(permission)) return false;
        ax::isProcessTrustedWithOptions({{ax::kAXTrustedCheckOptionPrompt, platform::Value(true)}});
        // The prompt was requested; the user's decision is not known yet, and the trust result of
        // the call is dropped.
        return true;
    case AppPermission::screenRecording:
        if (!consumeSystemPrompt(permission)) return false;
        capture::requestScreenCaptureAccess();
        return true;
    case AppPermission::launchAtLogin:
        // A failed registration is a failed request, so that the caller sends the user to System
        // Settings instead of showing the switch as done.
        return registerLaunchAtLogin(permission);
    }
    return false;
}

bool registerLaunchAtLogin(AppPermission permission)
{
    // Other permissions have no login item to register, so they are refused before anything is
    // changed.
    if (permission != AppPermission::launchAtLogin) return false;
    const system::LoginItemResult result = system::loginItem().registerItem();
    if (result.ok) {
        appLog(QStringLiteral("[AppPermission] 开机启动申请成功"));
        return true;
    }
    appLog(QStringLiteral("[AppPermission] 开机启动申请失败 error=") + result.error);
    return false;
}

QString systemSettingsURL(AppPermission permission)
{
    switch (permission) {
    case AppPermission::accessibility:
        return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    case AppPermission::screenRecording:
        return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
    case AppPermission::launchAtLogin:
        return QStringLiteral("x-apple.systempreferences:com.apple.LoginItems-Settings.extension");
    }
    return {};
}

void openSystemSettings(AppPermission permission)
{
    traceEntry(QStringLiteral("AppPermission.openSystemSettings"),
               [&] { return platform::ValueDict{{QStringLiteral("permission"), caseName(permission)}}; });
    // A desktop that guards no window behind a permission has no pane to send the user to.
    if (!system::supports(system::Capability::accessPermissions)) {
        appLog(QStringLiteral("[AppPermission] 此桌面没有可授予的权限，不打开系统设置 permission=") + caseName(permission));
        return;
    }
    // Opening the pane changes no permission and leaves the prompt flag as it was.
    workspace::openURL(systemSettingsURL(permission));
}

} // namespace permissions

} // namespace velmor
