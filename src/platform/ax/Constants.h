/*
 * Gives callers and backends of the accessibility layer one shared set of status codes and name
 * strings to compare. A Status is 0 for success and negative for a failure; the failures run
 * without a gap from -25200 down to -25212. The names are plain QString objects, so the compiler
 * does not notice an action name handed to an attribute read. Being inline, each is a single
 * object for the whole program, however many sources include the header.
 */
#pragma once
// The accessibility vocabulary callers compare against: error codes, attribute, action, role and
// notification names keep the spelling and values of the system they were designed for.

#include <QString>

#include <cstdint>

namespace velmor::ax {

using Status = int32_t;

// Error codes.
inline constexpr Status kAXErrorSuccess = 0;
// The result structs of Service.h start out with this status, so an answer that a backend never
// filled in reads as a failure and not as a success.
inline constexpr Status kAXErrorFailure = -25200;
inline constexpr Status kAXErrorIllegalArgument = -25201;
inline constexpr Status kAXErrorInvalidUIElement = -25202;
inline constexpr Status kAXErrorInvalidUIElementObserver = -25203;
// The usual answer when the target application is busy or does not reply in time, so it does not
// prove that the element is gone.
inline constexpr Status kAXErrorCannotComplete = -25204;
inline constexpr Status kAXErrorAttributeUnsupported = -25205;
inline constexpr Status kAXErrorActionUnsupported = -25206;
inline constexpr Status kAXErrorNotificationUnsupported = -25207;
inline constexpr Status kAXErrorNotImplemented = -25208;
inline constexpr Status kAXErrorNotificationAlreadyRegistered = -25209;
inline constexpr Status kAXErrorNotificationNotRegistered = -25210;
inline constexpr Status kAXErrorAPIDisabled = -25211;
// The attribute is known but holds nothing at the moment, unlike kAXErrorAttributeUnsupported,
// where the element does not have the attribute at all.
inline constexpr Status kAXErrorNoValue = -25212;

// Attributes.
inline const QString kAXRoleAttribute = QStringLiteral("AXRole");
inline const QString kAXSubroleAttribute = QStringLiteral("AXSubrole");
inline const QString kAXTitleAttribute = QStringLiteral("AXTitle");
inline const QString kAXParentAttribute = QStringLiteral("AXParent");
inline const QString kAXChildrenAttribute = QStringLiteral("AXChildren");
inline const QString kAXWindowsAttribute = QStringLiteral("AXWindows");
inline const QString kAXFocusedWindowAttribute = QStringLiteral("AXFocusedWindow");
inline const QString kAXMainWindowAttribute = QStringLiteral("AXMainWindow");
inline const QString kAXMinimizedAttribute = QStringLiteral("AXMinimized");
// Position and size are geometry values; for a write they are wrapped with valueCreate first.
inline const QString kAXPositionAttribute = QStringLiteral("AXPosition");
inline const QString kAXSizeAttribute = QStringLiteral("AXSize");
inline const QString kAXFrameAttribute = QStringLiteral("AXFrame");
inline const QString kAXCloseButtonAttribute = QStringLiteral("AXCloseButton");
inline const QString kAXFullScreenAttribute = QStringLiteral("AXFullScreen");
inline const QString kAXEnhancedUserInterfaceAttribute = QStringLiteral("AXEnhancedUserInterface");
inline const QString kAXHiddenAttribute = QStringLiteral("AXHidden");
inline const QString kAXFrontmostAttribute = QStringLiteral("AXFrontmost");
inline const QString kAXMainAttribute = QStringLiteral("AXMain");
inline const QString kAXFocusedAttribute = QStringLiteral("AXFocused");

// Actions.
inline const QString kAXRaiseAction = QStringLiteral("AXRaise");
inline const QString kAXPressAction = QStringLiteral("AXPress");
inline const QString kAXCloseAction = QStringLiteral("AXClose");

// Roles and subroles.
inline const QString kAXSystemWideRole = QStringLiteral("AXSystemWide");
inline const QString kAXApplicationRole = QStringLiteral("AXApplication");
inline const QString kAXWindowRole = QStringLiteral("AXWindow");
inline const QString kAXButtonRole = QStringLiteral("AXButton");
inline const QString kAXListRole = QStringLiteral("AXList");
inline const QString kAXStandardWindowSubrole = QStringLiteral("AXStandardWindow");
inline const QString kAXDialogSubrole = QStringLiteral("AXDialog");
// Same text as kAXCloseButtonAttribute: there it names the attribute to read on a window, here the
// subrole value to compare with.
inline const QString kAXCloseButtonSubrole = QStringLiteral("AXCloseButton");

// Notifications.
inline const QString kAXWindowCreatedNotification = QStringLiteral("AXWindowCreated");
// The element that arrives with a notification is a new handle, so match it to a stored one with
// operator==; same() would not find it.
inline const QString kAXUIElementDestroyedNotification = QStringLiteral("AXUIElementDestroyed");
inline const QString kAXWindowMiniaturizedNotification = QStringLiteral("AXWindowMiniaturized");
inline const QString kAXWindowDeminiaturizedNotification = QStringLiteral("AXWindowDeminiaturized");
inline const QString kAXTitleChangedNotification = QStringLiteral("AXTitleChanged");
inline const QString kAXWindowMovedNotification = QStringLiteral("AXWindowMoved");
inline const QString kAXWindowResizedNotification = QStringLiteral("AXWindowResized");
inline const QString kAXFocusedWindowChangedNotification = QStringLiteral("AXFocusedWindowChanged");
inline const QString kAXMainWindowChangedNotification = QStringLiteral("AXMainWindowChanged");

// Trust check options.
inline const QString kAXTrustedCheckOptionPrompt = QStringLiteral("AXTrustedCheckOptionPrompt");

} // namespace velmor::ax
