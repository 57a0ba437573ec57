#include "switcher/AppWindowSwitcher.h"

#include "platform/Diagnostics.h"
#include "services/AppServices.h"
#include "services/EntryTrace.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

AppWindowSwitcher& AppWindowSwitcher::shared() { return AppServices::current().shared<AppWindowSwitcher>(); }

AppWindowSwitcher::AppWindowSwitcher() : self(std::make_shared<AppWindowSwitcher*>(this)) {}

AppWindowSwitcher::~AppWindowSwitcher() { *self = nullptr; }

const ImageConversionContext& AppWindowSwitcher::sharedCIContext() { return ImageConversionContext::shared(); }

bool AppWindowSwitcher::isKeyPhysicallyDown(events::KeyCode keyCode) const
{
    auto it = triggerKeyPhysicalDown.find(keyCode);
    return it != triggerKeyPhysicalDown.end() && it->second;
}

void AppWindowSwitcher::handleTriggerKeyUp(events::KeyCode keyCode)
{
    if (!dispatch::isMainThread()) {
        auto weak = weakSelf();
        dispatch::main().async([weak, keyCode] {
            if (AppWindowSwitcher* s = alive(weak)) s->handleTriggerKeyUp(keyCode);
        });
        return;
    }
    traceEntry(QStringLiteral("handleTriggerKeyUp"),
               [&] { return ValueDict{{QStringLiteral("keyCode"), Value(int(keyCode))}}; });
    triggerKeyPhysicalDown[keyCode] = false;
    if (switcherWindow() && keyCode == triggerKeyCode && triggerKeyIsDown) stopRepeatOnTriggerKeyUp();
}

} // namespace velmor
