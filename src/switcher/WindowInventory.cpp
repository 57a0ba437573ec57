// The app hot key's request for an app's windows: a fresh press launches an app that is not running,
// else it asks for the app's windows. One window-server snapshot is taken in the background while the
// loader reads the window monitor; presses of the same app that arrive while it loads are counted.

#include "switcher/WindowInventory.h"

#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "switcher/PendingGlobalSnapshot.h"
#include "switcher/ThumbnailCapture.h"

namespace velmor {

WindowInventory::WindowInventory(Host& host) : host(host) {}

WindowInventory::~WindowInventory() = default;

void WindowInventory::handlePress(const AppHotkeyPress& press)
{
    const std::vector<workspace::RunningApplication> running = workspace::runningApplications(press.bundleID);
    if (running.empty()) {
        // A load still running for another app must not act after this launch.
        ++requestGeneration;
        inFlightPID.reset();
        pendingCycleCount = 0;
        appLog(QStringLiteral("[AppWindowSwitcher] 应用未运行，启动: ") + press.bundleID);
        host.launchApplication(press.bundleID, press.path);
        return;
    }
    requestWindowInventory(running.front(), press);
}

void WindowInventory::requestWindowInventory(const workspace::RunningApplication& app, const AppHotkeyPress& press)
{
    const int32_t pid = app.processIdentifier();
    if (inFlightPID == pid) {
        ++pendingCycleCount;
        appLog(QStringLiteral("[AppWindowSwitcher] 窗口库存加载中，累计切换次数 pid=%1 count=%2")
                   .arg(pid)
                   .arg(pendingCycleCount));
        return;
    }
    // A load of another app still running goes stale with this.
    const int generation = ++requestGeneration;
    inFlightPID = pid;
    pendingCycleCount = 0;

    if (ThumbnailCapture::capturesThroughScreenCapture() && capture::preflightScreenCaptureAccess())
        host.prefetchShareableContent();

    // Queued before the loader starts, so one snapshot serves the cards of all the app's windows.
    auto box = std::make_shared<PendingGlobalSnapshot>();
    dispatch::global(dispatch::QoS::userInitiated).async([box] { buildPendingGlobalSnapshot(box); });

    const Weak weak = self;
    loadAppWindows(WindowLoadUse::loadAppWindows, generation, app, true, box,
                   [weak, generation, app, press](LoadedWindows record) {
                       if (WindowInventory* s = alive(weak))
                           s->verifyLoadedWindows(std::move(record), generation, app, press);
                   });
}

void WindowInventory::buildPendingGlobalSnapshot(const std::shared_ptr<PendingGlobalSnapshot>& box)
{
    std::optional<SkyLight::GlobalWindowSnapshot> snapshot = SkyLight::globalWindowSnapshotSync();
    box->resolve(snapshot ? std::make_shared<const SkyLight::GlobalWindowSnapshot>(std::move(*snapshot)) : nullptr);
}

} // namespace velmor
