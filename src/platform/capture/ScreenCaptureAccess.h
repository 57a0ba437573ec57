#pragma once
// The screen-capture permission calls as the system makes them; each forwards to the installed
// backend.

#include "platform/capture/AccessService.h"

namespace velmor::capture {

AccessService* installAccess(AccessService* backend);
AccessService& accessService();

inline bool preflightScreenCaptureAccess() { return accessService().preflightScreenCaptureAccess(); }
inline bool requestScreenCaptureAccess() { return accessService().requestScreenCaptureAccess(); }

} // namespace velmor::capture
