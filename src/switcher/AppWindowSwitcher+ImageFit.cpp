// Card pictures at the session's canvas: the main-thread entry points over the image-fit helpers,
// reading the session's thumbnail height and the panel's screen.

#include "switcher/AppWindowSwitcher.h"

#include "platform/Diagnostics.h"
#include "platform/screens/VisualEffectView.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/WindowSwitcherHostingView.h"

namespace velmor {

// Each fit method adds the session's thumbnail height and the panel's backing scale to its
// arguments and passes them to the free function of the same name. The height and the panel are
// read without a lock, hence the main-thread checks. With no panel the scale is asked for with an
// empty screen.
double AppWindowSwitcher::thumbnailScale() const
{
    return thumbnailBackingScale(switcherWindow() ? switcherWindow()->window().screen() : std::nullopt);
}

QImage AppWindowSwitcher::fitThumbnail(const QImage& image, const AXWindowInfo& card) const
{
    VELMOR_CHECK(dispatch::isMainThread(), (void)0);
    // The velmor:: prefix is needed: inside the class the bare name finds this two-parameter
    // member and hides the free function.
    return velmor::fitThumbnail(image, card, currentThumbHeight, thumbnailScale());
}

std::vector<std::optional<QImage>> AppWindowSwitcher::fittedThumbnails(
    const std::vector<AXWindowInfo>& cards, const std::vector<std::optional<QImage>>& images) const
{
    VELMOR_CHECK(dispatch::isMainThread(), (void)0);
    return velmor::fittedThumbnails(cards, images, currentThumbHeight, thumbnailScale());
}

QImage AppWindowSwitcher::fitCachedThumbnail(const QImage& image) const
{
    VELMOR_CHECK(dispatch::isMainThread(), (void)0);
    return velmor::fitCachedThumbnail(image, currentThumbHeight, thumbnailScale());
}

// Unlike the fits, this does not use the panel's scale; the caller's pixelScale goes through as
// given, even when empty.
PixelSize AppWindowSwitcher::capturePixelSize(std::optional<double> pixelScale, double width, double height) const
{
    VELMOR_CHECK(dispatch::isMainThread(), (void)0);
    return velmor::capturePixelSize(pixelScale, width, height, currentThumbHeight);
}

} // namespace velmor
