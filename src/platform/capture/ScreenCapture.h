/*
 * Looks up the content service anew on each call, so callers hold no backend pointer of their own.
 * A query or stream belongs to the service that was asked for it.
 */
#pragma once
// Screen capture's content calls as the system makes them; each forwards to the installed backend.

#include "platform/capture/ContentService.h"
#include "platform/capture/WindowStream.h"

namespace velmor::capture {

ContentService* installContent(ContentService* backend);
ContentService& contentService();

inline void getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                                std::function<void(ShareableContentResult)> completion)
{
    contentService().getShareableContent(excludeDesktopWindows, onScreenWindowsOnly, std::move(completion));
}
inline void captureSampleBuffer(const ShareableWindow& window, const ScreenshotConfiguration& configuration,
                                std::function<void(ScreenshotResult)> completion)
{
    contentService().captureSampleBuffer(window, configuration, std::move(completion));
}
// The delegate is passed on as a weak pointer, so the caller must keep the output alive itself.
inline std::shared_ptr<WindowStream> makeStream(const ShareableWindow& window, const StreamConfiguration& configuration,
                                                std::weak_ptr<StreamOutput> delegate)
{
    return contentService().makeStream(window, configuration, std::move(delegate));
}
inline std::optional<uint64_t> windowContentGeneration(uint32_t windowID)
{
    return contentService().contentGeneration(windowID);
}
// The handler goes to the service in place at this moment; after installing another backend, set
// it again. Since one handler is kept, a second caller displaces the first.
inline void setContentChangeHandler(std::function<void(uint32_t windowID)> handler)
{
    contentService().setContentChangeHandler(std::move(handler));
}

} // namespace velmor::capture
