#pragma once
#include "platform/capture/AccessService.h"

namespace velmor::sim {

class Desktop;

// The simulated screen-recording permission: granted or not as the world says, with a count of
// the prompts shown (recorded as "capture"/"requestScreenCaptureAccess").
class CaptureAccessBackend final : public capture::AccessService {
public:
    explicit CaptureAccessBackend(Desktop& desktop) : desktop(desktop) {}

    bool preflightScreenCaptureAccess() override;
    bool requestScreenCaptureAccess() override;
    int promptCount() const { return prompts; }

private:
    Desktop& desktop;
    int prompts = 0;
};

} // namespace velmor::sim
