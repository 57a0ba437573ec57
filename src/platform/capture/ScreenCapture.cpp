/*
 * Routes the screen capture content calls to a service held in a slot, and supplies a service for
 * platforms that cannot capture. That service keeps the timing of a real one: queries and stream
 * starts fail with kUserDeclinedError from a task on the global queue, so callers need no separate
 * path for a missing backend.
 */
#include "platform/capture/ScreenCapture.h"

#include "platform/ServiceSlot.h"
#include "platform/dispatch/Dispatch.h"

namespace velmor::capture {

namespace {

// A platform without screen capture: every query is refused, on a later turn as a real one answers.
class NoCaptureContent final : public ContentService {
public:
    void getShareableContent(bool, bool, std::function<void(ShareableContentResult)> completion) override
    {
        dispatch::global().async([completion = std::move(completion)] {
            // No content and an error, which keeps the rule that exactly one of the two is set.
            completion({std::nullopt, CaptureError{kUserDeclinedError, QStringLiteral("screen capture unavailable")}});
        });
    }
    void captureSampleBuffer(const ShareableWindow&, const ScreenshotConfiguration&,
                             std::function<void(ScreenshotResult)> completion) override
    {
        // The completion is moved into the task because it runs after this call has returned.
        dispatch::global().async([completion = std::move(completion)] {
            completion({std::nullopt, CaptureError{kUserDeclinedError, QStringLiteral("screen capture unavailable")}});
        });
    }
    // Hands out a real object, not null, so the refusal shows only once startCapture is called.
    // The delegate is dropped and hears nothing.
    std::shared_ptr<WindowStream> makeStream(const ShareableWindow&, const StreamConfiguration&,
                                             std::weak_ptr<StreamOutput>) override
    {
        return std::make_shared<Refused>();
    }

private:
    // A stream that never starts.
    class Refused final : public WindowStream {
    public:
        std::optional<CaptureError> addStreamOutput(std::weak_ptr<StreamOutput>, StreamOutputType, dispatch::Queue) override
        {
            // None means success here; the output is not kept, as no frame will ever be delivered.
            return std::nullopt;
        }
        void startCapture(std::function<void(std::optional<CaptureError>)> completion) override
        {
            dispatch::global().async([completion = std::move(completion)] {
                completion(CaptureError{kUserDeclinedError, QStringLiteral("screen capture unavailable")});
            });
        }
        void stopCapture(std::function<void(std::optional<CaptureError>)> completion) override
        {
            // Nothing runs, so stopping succeeds, even without an earlier start.
            dispatch::global().async([completion = std::move(completion)] { completion(std::nullopt); });
        }
    };
};

using ContentSlot = platform::ServiceSlot<ContentService, NoCaptureContent>;

} // namespace

ContentService* installContent(ContentService* backend) { return ContentSlot::install(backend); }
ContentService& contentService() { return ContentSlot::get("screen capture content"); }

} // namespace velmor::capture
