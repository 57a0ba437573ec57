/*
 * Gives access to the windowing backend through a service slot, and defines a backend that works
 * without any display. That one keeps window states in a map keyed by window number, hands out
 * numbers, item ids and order stamps from counters, and answers the calls for chrome with fixed
 * results. Showing a window there still runs the work queued for the next map, so callers waiting
 * on it proceed.
 */
#include "platform/screens/Windowing.h"

#include "platform/ServiceSlot.h"
#include "platform/dispatch/Dispatch.h"

#include <map>

namespace velmor::screens {

namespace {

// A process without a window system: windows live in a plain model, there is no status bar, and
// an alert ends without a choice.
class Headless final : public WindowingService {
public:
    uint32_t addWindow(const WindowState& state) override
    {
        WindowState s = state;
        // The number in the caller's state is overwritten; the caller has to keep the returned one
        // for later updates.
        s.windowNumber = nextNumber++;
        model[s.windowNumber] = s;
        return s.windowNumber;
    }
    void setWindowContent(uint32_t, QWidget*) override {}
    void setEventReceiver(uint32_t, EventReceiver*) override {}
    void updateWindow(const WindowState& state) override
    {
        WindowState& kept = model[state.windowNumber];
        // Must be worked out before the stored state is replaced, or the change from hidden to
        // visible is lost. Updates to a window already visible do not count as a map.
        const bool mapping = state.isVisible && !kept.isVisible;
        kept = state;
        // Runs after the store, so queued work that reads windows() finds this window visible.
        if (mapping) runAfterMap();
    }
    void removeWindow(uint32_t windowNumber) override { model.erase(windowNumber); }
    std::vector<WindowState> windows() override
    {
        std::vector<WindowState> out;
        // Read once, so all windows are sampled at the same moment. presentedAt returns copies,
        // and the model keeps its animations.
        const double now = dispatch::uptime();
        for (const auto& [n, s] : model) out.push_back(s.presentedAt(now));
        return out;
    }
    // The first stamp is 1, above the 0 a window state starts with.
    uint64_t nextOrderStamp() override { return ++stamp; }
    int addStatusItem(std::function<void(int)>) override { return nextItem++; }
    void updateStatusItem(int, const StatusItemState&) override {}
    void removeStatusItem(int) override {}
    std::optional<platform::ScreenRect> statusItemButtonFrame(int) override { return std::nullopt; }
    int runModalAlert(const AlertSpec&) override { return kModalResponseAbort; }
    std::optional<int> popUpMenu(const std::vector<MenuItem>&, platform::ScreenPoint, Qt::LayoutDirection) override
    {
        return std::nullopt;
    }
    bool isTracking() override { return false; }
    void setReopenHandler(std::function<void(bool)>) override {}

private:
    std::map<uint32_t, WindowState> model;
    uint32_t nextNumber = 1;
    uint64_t stamp = 0;
    int nextItem = 1;
};

using WindowingSlot = platform::ServiceSlot<WindowingService, Headless>;

} // namespace

WindowingService* installWindowing(WindowingService* backend) { return WindowingSlot::install(backend); }

WindowingService& windowing() { return WindowingSlot::get("windowing"); }

} // namespace velmor::screens
