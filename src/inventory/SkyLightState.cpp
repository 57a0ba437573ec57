#include "inventory/SkyLightState.h"

#include "platform/Diagnostics.h"

namespace velmor {

SkyLightState::SkyLightState()
    : cgsQueue(dispatch::queue(QStringLiteral("com.vorn.skyLight.cgs"), dispatch::QoS::userInitiated)),
      zombieBruteForceQueue(
          dispatch::queue(QStringLiteral("com.vorn.skyLight.zombieBruteForce"), dispatch::QoS::userInitiated)),
      accessibilityCommandsQueue(dispatch::queue(QStringLiteral("com.vorn.skyLight.accessibilityCommandsQueue"),
                                                 dispatch::QoS::userInitiated))
{
}

std::unique_lock<SkyLightLock> SkyLightState::guard()
{
    // The lock is not recursive: taking it again would hang this thread for good. The section then
    // runs under the hold its caller already has.
    VELMOR_CHECK(!lock.isHeldByCurrentThread(), return {});
    return std::unique_lock(lock);
}

std::unique_lock<SkyLightLock> SkyLightState::assumeHeld()
{
    VELMOR_CHECK(lock.isHeldByCurrentThread(), return std::unique_lock(lock));
    return {};
}

} // namespace velmor
