#pragma once
#include "platform/capture/AccessService.h"

namespace velmor::x11 {

// X11 has no screen-capture permission: any client may read any window, so access reads granted
// and the request never shows a prompt.
class CaptureAccessBackend final : public capture::AccessService {
public:
    bool preflightScreenCaptureAccess() override { return true; }
    bool requestScreenCaptureAccess() override { return true; }
};

} // namespace velmor::x11
