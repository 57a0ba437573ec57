/*
 * Holds the slot for the screen capture permission service, with a variant for platforms that have
 * no capture.
 */
#include "platform/capture/ScreenCaptureAccess.h"

#include "platform/ServiceSlot.h"

namespace velmor::capture {

namespace {

// A platform that cannot capture the screen.
class NoCaptureAccess final : public AccessService {
public:
    // Both calls answer no at once and show no prompt, so callers see access as missing.
    bool preflightScreenCaptureAccess() override { return false; }
    bool requestScreenCaptureAccess() override { return false; }
};

using AccessSlot = platform::ServiceSlot<AccessService, NoCaptureAccess>;

} // namespace

AccessService* installAccess(AccessService* backend) { return AccessSlot::install(backend); }
AccessService& accessService() { return AccessSlot::get("screen capture access"); }

} // namespace velmor::capture
