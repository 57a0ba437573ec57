#pragma once
// Screen capture's content calls as the system makes them; each forwards to the installed backend.

#include "platform/capture/ContentService.h"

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

} // namespace velmor::capture
