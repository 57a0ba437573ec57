/*
 * Routes HTTP calls to the installed transport, or to a fallback that answers each request with an
 * error, and words the failures transports report themselves.
 */
#include "platform/system/HttpTransport.h"

#include "platform/ServiceSlot.h"
#include "platform/dispatch/Dispatch.h"

namespace velmor::system {

namespace {

class NoHttpTransport final : public HttpTransport {
public:
    void get(const HttpRequest&, Completion completion) override
    {
        // Posted to main rather than called here, so the completion never runs inside get(); it is
        // moved into the block, which outlives this call.
        dispatch::main().async([completion = std::move(completion)] {
            completion(HttpResponse{std::nullopt, std::nullopt, QStringLiteral("No network transport is available.")});
        });
    }
};

using HttpTransportSlot = platform::ServiceSlot<HttpTransport, NoHttpTransport>;

} // namespace

HttpTransport* installHttpTransport(HttpTransport* backend) { return HttpTransportSlot::install(backend); }

HttpTransport& httpTransport() { return HttpTransportSlot::get("http"); }

QString httpTimedOutDescription() { return QStringLiteral("The request timed out."); }

QString httpBodyTooLargeDescription(int64_t limit)
{
    return QStringLiteral("The response body is larger than %1 bytes.").arg(limit);
}

} // namespace velmor::system
