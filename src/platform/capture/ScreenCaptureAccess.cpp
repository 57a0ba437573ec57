#include "platform/capture/ScreenCaptureAccess.h"

#include "platform/ServiceSlot.h"

namespace velmor::capture {

namespace {

// A platform that cannot capture the screen.
class Unavailable final : public AccessService {
public:
    bool preflightScreenCaptureAccess() override { return false; }
    bool requestScreenCaptureAccess() override { return false; }
};

using Slot = platform::ServiceSlot<AccessService, Unavailable>;

} // namespace

AccessService* installAccess(AccessService* backend) { return Slot::install(backend); }
AccessService& accessService() { return Slot::get("screen capture access"); }

} // namespace velmor::capture
