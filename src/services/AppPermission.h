#pragma once
#include <QString>

namespace velmor {

// The permissions the system asks for. The system prompt of each is used once per user (a gate in
// the defaults, "AppPermission.systemPromptConsumed." + the case name); afterwards callers send the
// user to the permission's System Settings pane. Main thread (the capture code also consumes the
// screen-recording gate from its own context).
enum class AppPermission { accessibility, screenRecording, launchAtLogin };

// "accessibility", "screenRecording", "launchAtLogin": part of the gate's key.
QString caseName(AppPermission permission);

// What the permission is for, in the interface language: the line the main window's permission
// strip and the tutorial's banner show for a missing one.
QString permissionExplanation(AppPermission permission);

namespace permissions {

// Whether the permission is granted now: Accessibility trust, the screen-capture preflight, the
// login item enabled.
bool isGranted(AppPermission permission);

// The one-time gate: true (and marks the prompt used) only the first time.
bool consumeSystemPrompt(AppPermission permission);
// True when the request was made; false when the one-time prompt had been used before. The login
// item registers on every call (no gate) and answers whether that worked.
bool request(AppPermission permission);
// True when the login item was registered; false for any other permission, or when registering
// failed (the caller then sends the user to System Settings).
bool registerLaunchAtLogin(AppPermission permission);
// Opens the permission's System Settings pane; on a desktop without such permissions
// (system::Capability::accessPermissions) it opens nothing and logs why.
void openSystemSettings(AppPermission permission);
QString systemSettingsURL(AppPermission permission);

} // namespace permissions

} // namespace velmor
