#pragma once

namespace velmor::capture {

// Whether we may capture the screen, and the system's one prompt that asks the user for it.
// Any thread for the check; the request on main.
class AccessService {
public:
    virtual ~AccessService() = default;
    // Never prompts.
    virtual bool preflightScreenCaptureAccess() = 0;
    // Shows the system prompt when access is missing; its answer is not relied on.
    virtual bool requestScreenCaptureAccess() = 0;
};

} // namespace velmor::capture
