#include "toasts/WindowManager.h"

#include "platform/Diagnostics.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Screens.h"
#include "services/AppServices.h"
#include "toasts/HUDView.h"

#include <algorithm>
#include <mutex>

namespace velmor {

namespace {

struct Observers {
    std::mutex mutex;
    std::map<int, WindowManager::HUDObserver> list;
    int nextToken = 1;
};

Observers& observers()
{
    static Observers o;
    return o;
}

void notifyShown(const HUDPanel& panel, int stackIndex)
{
    std::map<int, WindowManager::HUDObserver> copy;
    {
        std::lock_guard lock(observers().mutex);
        copy = observers().list;
    }
    for (auto& [token, observer] : copy) observer(panel, stackIndex);
}

} // namespace

WindowManager& WindowManager::shared() { return AppServices::current().shared<WindowManager>(); }

WindowManager::WindowManager() = default;

WindowManager::~WindowManager()
{
    for (auto& [id, panels] : hudWindows)
        for (auto& panel : panels) panel->orderOut();
}

int WindowManager::addHUDObserver(HUDObserver observer)
{
    std::lock_guard lock(observers().mutex);
    const int token = observers().nextToken++;
    observers().list.emplace(token, std::move(observer));
    return token;
}

void WindowManager::removeHUDObserver(int token)
{
    std::lock_guard lock(observers().mutex);
    observers().list.erase(token);
}

platform::ScreenRect WindowManager::hudFrame(const HUDConfig& config, platform::Size size, const screens::Screen& screen,
                                             int stackIndex, double gap)
{
    const platform::ScreenRect& v = screen.visibleFrame;
    const double step = (size.height + gap) * stackIndex;
    const double x = v.midX() - size.width / 2 + config.offsetX;
    double y = 0;
    switch (config.verticalPosition) {
    case ClipboardVerticalPosition::top:
        // Further toasts of one identifier go down from the top, so they stay on the screen.
        y = v.maxY() - 8 - size.height - step;
        break;
    case ClipboardVerticalPosition::center:
        y = (config.centerOnFullScreenFrame ? screen.frame.midY() : v.midY()) - size.height / 2 + step;
        break;
    case ClipboardVerticalPosition::bottom:
        y = v.minY() + 8 + step;
        break;
    }
    return {x, y + config.offsetY, size.width, size.height};
}

void WindowManager::showHUD(const HUDConfig& config)
{
    VELMOR_CHECK(dispatch::isMainThread(), dispatch::main().async([this, config] { showHUD(config); }); return);
    auto& listed = hudWindows[config.id];
    if (config.skipWhileVisible && !listed.empty()) return;

    if (!hudMetrics) hudMetrics = HUDLayout::Metrics::system();
    const platform::Size size = HUDLayout::size(config, *hudMetrics);
    const int stackIndex = std::min(static_cast<int>(listed.size()), hudMaxStack);

    std::shared_ptr<HUDPanel> panel;
    if (const auto screen = screens::mainScreen()) {
        panel = std::make_shared<HUDPanel>(config, hudFrame(config, size, *screen, stackIndex, hudStackGap), true);
    } else {
        panel = std::make_shared<HUDPanel>(config, platform::ScreenRect{0, 0, size.width, size.height}, false);
    }
    listed.push_back(panel);
    panel->orderFrontRegardless();
    notifyShown(*panel, stackIndex);

    std::weak_ptr<HUDPanel> weakPanel = panel;
    std::weak_ptr<int> alive = lifetime;
    const QString id = config.id;
    dispatch::main().asyncAfter(config.duration, [this, weakPanel, alive, id] {
        auto shown = weakPanel.lock();
        if (!shown) return;
        shown->fadeOut([this, weakPanel, alive, id] {
            auto faded = weakPanel.lock();
            if (!faded) return;
            faded->orderOut();
            if (alive.expired()) return;
            auto it = hudWindows.find(id);
            if (it == hudWindows.end()) return;
            auto& list = it->second;
            list.erase(std::remove(list.begin(), list.end(), faded), list.end());
        });
    });
}

} // namespace velmor
