#include "switcher/AppWindowSwitcher.h"

#include "platform/Diagnostics.h"
#include "services/AppServices.h"

namespace velmor {

AppWindowSwitcher& AppWindowSwitcher::shared() { return AppServices::current().shared<AppWindowSwitcher>(); }

AppWindowSwitcher::AppWindowSwitcher()
    : newWindowPrewarmQueue(dispatch::queue(QStringLiteral("com.velmor.new-window-prewarm"))),
      self(std::make_shared<AppWindowSwitcher*>(this))
{
}

AppWindowSwitcher::~AppWindowSwitcher()
{
    *self = nullptr;
    thumbnailPrewarmTask.cancel();
}

const ImageConversionContext& AppWindowSwitcher::sharedCIContext() { return ImageConversionContext::shared(); }

} // namespace velmor
