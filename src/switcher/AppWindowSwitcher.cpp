#include "switcher/AppWindowSwitcher.h"

#include "platform/Diagnostics.h"
#include "services/AppServices.h"
#include "services/EntryTrace.h"
#include "thumbnails/SelectedWindowVideoStreamer.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

AppWindowSwitcher& AppWindowSwitcher::shared() { return AppServices::current().shared<AppWindowSwitcher>(); }

AppWindowSwitcher::AppWindowSwitcher()
    : selectedWindowVideoStreamer(std::make_shared<SelectedWindowVideoStreamer>()),
      newWindowPrewarmQueue(dispatch::queue(QStringLiteral("com.velmor.new-window-prewarm"))),
      self(std::make_shared<AppWindowSwitcher*>(this))
{
}

AppWindowSwitcher::~AppWindowSwitcher()
{
    *self = nullptr;
    thumbnailPrewarmTask.cancel();
}

const ImageConversionContext& AppWindowSwitcher::sharedCIContext() { return ImageConversionContext::shared(); }

bool AppWindowSwitcher::isKeyPhysicallyDown(events::KeyCode keyCode) const
{
    auto it = triggerKeyPhysicalDown.find(keyCode);
    return it != triggerKeyPhysicalDown.end() && it->second;
}

bool AppWindowSwitcher::isCloseWorkInFlight() const
{
    if (!pendingCloseWindowIDs.empty()) return true;
    if (!closeQueue.empty()) return true;
    if (!playingCloseEffectIDs.empty()) return true;
    if (!closeGhostInfo.empty() || isClosePageTurnInFlight) return true;
    return isCloseShrinkInFlight;
}

std::set<uint32_t> AppWindowSwitcher::closingWindowIDs() const
{
    std::set<uint32_t> ids(pendingCloseWindowIDs.begin(), pendingCloseWindowIDs.end());
    ids.insert(closeQueue.begin(), closeQueue.end());
    for (const auto& [wid, card] : closeGhostInfo) ids.insert(wid);
    ids.insert(silentCloseWindowIDs.begin(), silentCloseWindowIDs.end());
    ids.insert(hiddenClosePreflightWindowIDs.begin(), hiddenClosePreflightWindowIDs.end());
    return ids;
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
    if (switcherWindow && keyCode == triggerKeyCode && triggerKeyIsDown) stopRepeatOnTriggerKeyUp();
}

} // namespace velmor
