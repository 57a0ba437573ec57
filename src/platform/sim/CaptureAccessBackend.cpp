/*
 * Answers permission checks from the world's screenRecording flag; a request is also recorded, and
 * counted as a prompt when permission is missing.
 */
#include "platform/sim/CaptureAccessBackend.h"

#include "platform/sim/Desktop.h"

namespace velmor::sim {

bool CaptureAccessBackend::preflightScreenCaptureAccess()
{
    return desktop.withWorld([](const World& w) { return w.screenRecording; });
}

bool CaptureAccessBackend::requestScreenCaptureAccess()
{
    const bool granted = preflightScreenCaptureAccess();
    // Each refused request counts, repeats included. The flag itself is left alone, so asking
    // again does not grant anything.
    if (!granted) ++prompts;
    const Desktop::Call call{QStringLiteral("capture"), QStringLiteral("requestScreenCaptureAccess"), {}, std::nullopt,
                             std::nullopt, false};
    desktop.enter(call);
    desktop.finish(call, [&] { return platform::ValueDict{{QStringLiteral("prompt"), platform::Value(!granted)}}; },
                   platform::Value(granted));
    return granted;
}

} // namespace velmor::sim
