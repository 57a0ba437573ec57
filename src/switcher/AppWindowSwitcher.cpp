#include "switcher/AppWindowSwitcher.h"

#include "platform/Diagnostics.h"
#include "services/AppServices.h"

namespace velmor {

AppWindowSwitcher& AppWindowSwitcher::shared() { return AppServices::current().shared<AppWindowSwitcher>(); }

AppWindowSwitcher::AppWindowSwitcher() : self(std::make_shared<AppWindowSwitcher*>(this)) {}

AppWindowSwitcher::~AppWindowSwitcher() { *self = nullptr; }

const ImageConversionContext& AppWindowSwitcher::sharedCIContext() { return ImageConversionContext::shared(); }

} // namespace velmor
