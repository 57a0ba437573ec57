#include "platform/capture/ScreenCapture.h"

#include "platform/ServiceSlot.h"
#include "platform/dispatch/Dispatch.h"

namespace velmor::capture {

namespace {

// A platform without screen capture: every query is refused, on a later turn as a real one answers.
class Unavailable final : public ContentService {
public:
    void getShareableContent(bool, bool, std::function<void(ShareableContentResult)> completion) override
    {
        dispatch::global().async([completion = std::move(completion)] {
            completion({std::nullopt, CaptureError{kUserDeclinedError, QStringLiteral("screen capture unavailable")}});
        });
    }
    void captureSampleBuffer(const ShareableWindow&, const ScreenshotConfiguration&,
                             std::function<void(ScreenshotResult)> completion) override
    {
        dispatch::global().async([completion = std::move(completion)] {
            completion({std::nullopt, CaptureError{kUserDeclinedError, QStringLiteral("screen capture unavailable")}});
        });
    }
};

using Slot = platform::ServiceSlot<ContentService, Unavailable>;

} // namespace

ContentService* installContent(ContentService* backend) { return Slot::install(backend); }
ContentService& contentService() { return Slot::get("screen capture content"); }

} // namespace velmor::capture
