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
      minimizeCommandsQueue(dispatch::queue(QStringLiteral("com.velmor.minimize-commands"), dispatch::QoS::userInitiated)),
      self(std::make_shared<AppWindowSwitcher*>(this))
{
}

AppWindowSwitcher::~AppWindowSwitcher()
{
    *self = nullptr;
    if (thumbnailPrewarmTask) thumbnailPrewarmTask->cancel();
    if (uiPrewarmTask) uiPrewarmTask->cancel();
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

void AppWindowSwitcher::scheduleStartupThumbnailPrewarm()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    traceEntry(QStringLiteral("scheduleStartupThumbnailPrewarm"));
    if (didScheduleThumbnailPrewarm) return;
    didScheduleThumbnailPrewarm = true;
    auto weak = weakSelf();
    dispatch::main().asyncAfter(kStartupThumbnailPrewarmDelay, [weak] {
        if (AppWindowSwitcher* s = alive(weak)) s->startStartupThumbnailPrewarm();
    });
}

void AppWindowSwitcher::scheduleStartupUIPrewarm()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    traceEntry(QStringLiteral("scheduleStartupUIPrewarm"));
    if (didScheduleUIPrewarm) return;
    didScheduleUIPrewarm = true;
    auto weak = weakSelf();
    dispatch::main().asyncAfter(kStartupUIPrewarmDelay, [weak] {
        if (AppWindowSwitcher* s = alive(weak)) s->startStartupUIPrewarm();
    });
}

void AppWindowSwitcher::startStartupThumbnailPrewarm()
{
    // A prewarm started before is cancelled; the new task runs on main at utility priority.
    if (thumbnailPrewarmTask) thumbnailPrewarmTask->cancel();
    thumbnailPrewarmTask = dispatch::WorkItem::create([] {
        // FIXME: captures the launcher apps' windows into the thumbnail cache.
    });
    dispatch::main().async(thumbnailPrewarmTask);
}

void AppWindowSwitcher::startStartupUIPrewarm()
{
    uiPrewarmTask = dispatch::WorkItem::create([] {
        // FIXME: builds the switcher panel's views once so the first open is quick.
    });
    dispatch::main().async(uiPrewarmTask);
}

void AppWindowSwitcher::prewarmNewWindow(const AppWindowChange& change, int32_t pid)
{
    traceEntry(QStringLiteral("prewarmNewWindow"), [&] {
        return ValueDict{{QStringLiteral("pid"), Value(pid)}, {QStringLiteral("wid"), Value(int64_t(change.windowID))}};
    });
    auto weak = weakSelf();
    newWindowPrewarmQueue.async([weak, change, pid] {
        AppWindowSwitcher* s = alive(weak);
        if (!s) return;
        (void)change;
        (void)pid;
        // FIXME: captures the new window's thumbnail into the thumbnail cache.
        s->newWindowPrewarms.fetch_add(1);
    });
}

} // namespace velmor
