/*
 * Shows toasts and takes them away again. showHUD measures the toast, has hudFrame place it, lists
 * the panel under its identifier, orders it front and tells the observers. Two timed steps on the
 * main queue then end it: a fade-out after the config's duration, and removal from the list when
 * the fade is over. The lists own the panels and the timed steps hold them weakly. Observers and
 * the kept-clear callback are process-wide, outside the manager instance.
 */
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

// The mutex guards both the list and nextToken, because observers may register from any thread.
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

// Has no lock, unlike the observers, so it must be set and read on the main thread.
WindowManager::KeptClearFrames& keptClearFrames()
{
    static WindowManager::KeptClearFrames frames;
    return frames;
}

void notifyShown(const HUDPanel& panel, int stackIndex)
{
    std::map<int, WindowManager::HUDObserver> copy;
    {
        std::lock_guard lock(observers().mutex);
        // Calls go to a copy with the mutex released, so an observer can add or remove observers
        // without deadlock. One removed during the round may still get this call.
        copy = observers().list;
    }
    for (auto& [token, observer] : copy) observer(panel, stackIndex);
}

} // namespace

WindowManager& WindowManager::shared() { return AppServices::current().shared<WindowManager>(); }

WindowManager::WindowManager() = default;

// Takes the windows off screen at once, without a fade, including those already fading out.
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

void WindowManager::setKeptClearFrames(KeptClearFrames frames) { keptClearFrames() = std::move(frames); }

platform::ScreenRect WindowManager::hudFrame(const HUDConfig& config, platform::Size size, const screens::Screen& screen,
                                             int stackIndex, double gap, const std::vector<platform::ScreenRect>& keepClear)
{
    const platform::ScreenRect& v = screen.visibleFrame;
    // With toasts 40 high, a gap of 8 and two listed already, the step is 48 * 2 = 96.
    const double step = (size.height + gap) * stackIndex;
    const double x = v.midX() - size.width / 2 + config.offsetX;
    // The first toast's place and the direction further toasts of its identifier go from it: down
    // from the top, so they stay on the screen; up from the centre and the bottom.
    double y = 0;
    double stackDirection = 1;
    switch (config.verticalPosition) {
    case ClipboardVerticalPosition::top:
        // The y of a frame is its lower edge. With the visible top at 900 and a height of 40 the
        // first toast lies at 852, and one at a step of 96 at 756.
        y = v.maxY() - 8 - size.height;
        stackDirection = -1;
        break;
    case ClipboardVerticalPosition::center:
        y = (config.centerOnFullScreenFrame ? screen.frame.midY() : v.midY()) - size.height / 2;
        break;
    case ClipboardVerticalPosition::bottom:
        y = v.minY() + 8;
        break;
    }
    const platform::ScreenRect first{x, y + config.offsetY, size.width, size.height};
    platform::ScreenRect placed = first;
    placed.y += stackDirection * step;
    const auto covers = [&](const platform::ScreenRect& frame) {
        return std::any_of(keepClear.begin(), keepClear.end(), [&](const auto& kept) { return frame.intersects(kept); });
    };
    // A whole stack moves once its first toast has to, so that its toasts never meet.
    if (!covers(first) && !covers(placed)) return placed;
    // Clear of everything kept on this screen, further toasts going on away from it.
    double highest = v.minY(), lowest = v.maxY();
    for (const platform::ScreenRect& kept : keepClear) {
        // Frames outside this screen's visible area must not push the toast. Those inside count
        // wherever they lie sideways, since the toast moves only up or down.
        if (!kept.intersects(v)) continue;
        highest = std::max(highest, kept.maxY());
        lowest = std::min(lowest, kept.minY());
    }
    platform::ScreenRect moved = placed;
    // A kept frame from 300 to 500 puts a first toast 40 high at 508 with a gap of 8, and the next
    // at 556.
    moved.y = highest + gap + step;
    if (moved.maxY() <= v.maxY()) return moved;
    // Below the same frame the first toast lies at 300 - 8 - 40 = 252 and later ones go further
    // down.
    moved.y = lowest - gap - size.height - step;
    if (moved.minY() >= v.minY()) return moved;
    return placed;
}

void WindowManager::showHUD(const HUDConfig& config)
{
    // The fallback copies the config, as the caller's reference may be gone by the time the main
    // queue runs it.
    VELMOR_CHECK(dispatch::isMainThread(), dispatch::main().async([this, config] { showHUD(config); }); return);
    auto& listed = hudWindows[config.id];
    // A toast stays listed until its fade-out is over, so one that is fading still counts as
    // visible.
    if (config.skipWhileVisible && !listed.empty()) return;

    // Measured once and kept for later toasts; metrics set beforehand are left alone.
    if (!hudMetrics) hudMetrics = HUDLayout::Metrics::system();
    const platform::Size size = HUDLayout::size(config, *hudMetrics);
    // With the default limit of 5, the sixth toast gets index 5 and so does every later one while
    // five or more are listed.
    const int stackIndex = std::min(static_cast<int>(listed.size()), hudMaxStack);

    std::shared_ptr<HUDPanel> panel;
    if (const auto screen = screens::mainScreen()) {
        const std::vector<platform::ScreenRect> keepClear =
            keptClearFrames() ? keptClearFrames()() : std::vector<platform::ScreenRect>{};
        panel = std::make_shared<HUDPanel>(config, hudFrame(config, size, *screen, stackIndex, hudStackGap, keepClear), true);
    } else {
        panel = std::make_shared<HUDPanel>(config, platform::ScreenRect{0, 0, size.width, size.height}, false);
    }
    // Listed before it is shown, so observers already find it in hudWindows.
    listed.push_back(panel);
    panel->orderFrontRegardless();
    notifyShown(*panel, stackIndex);

    std::weak_ptr<HUDPanel> weakPanel = panel;
    std::weak_ptr<int> alive = lifetime;
    const QString id = config.id;
    // The duration counts from the start of the fade-in: a toast of 2 s is fully visible from 0.15
    // s, begins to fade at 2 s and is gone at about 2.2 s.
    dispatch::main().asyncAfter(config.duration, [this, weakPanel, alive, id] {
        auto shown = weakPanel.lock();
        if (!shown) return;
        shown->fadeOut([this, weakPanel, alive, id] {
            auto faded = weakPanel.lock();
            if (!faded) return;
            faded->orderOut();
            // Checked before any member is touched, because the captured this dangles once the
            // manager is destroyed.
            if (alive.expired()) return;
            // Looked up again by identifier, as the map may have changed since; find does not add
            // an empty list.
            auto it = hudWindows.find(id);
            if (it == hudWindows.end()) return;
            auto& list = it->second;
            list.erase(std::remove(list.begin(), list.end(), faded), list.end());
        });
    });
}

} // namespace velmor
