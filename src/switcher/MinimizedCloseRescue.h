#pragma once
// The minimized-window close rescue, a part of the close pipeline: a close swallowed by a window
// minimized in the Dock is retried once the window is back on screen: the reopen Apple event, then
// an "AXMinimized" write, then the write through a fresh element; then up to 12 presses. Main
// thread unless it says; every step ends silently without a panel or once the window is no longer
// tracked (a card, a ghost or a confirmation). It reaches the switcher only through its host.

#include "platform/ax/Element.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/workspace/RunningApplication.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

namespace velmor {

class MinimizedCloseRescue {
public:
    // What the rescue asks of the switcher. Main thread.
    class Host {
    public:
        virtual ~Host() = default;
        // The panel is open.
        virtual bool hasPanel() const = 0;
        // The window has a card, a ghost card or a confirmation record.
        virtual bool isTrackedForCloseRescue(uint32_t wid) const = 0;
        // The element of the window's card, when it has a card with one.
        virtual std::optional<ax::Element> cardElement(uint32_t wid) const = 0;
        // The window's card, if any, shows it back on screen / takes this element.
        virtual void markCardUnminimized(uint32_t wid) = 0;
        virtual void setCardElement(uint32_t wid, const ax::Element& element) = 0;
        // The window's confirmation record of the current session, if any, times out `seconds` from
        // now instead of when it would have.
        virtual void rearmCloseConfirmationTimeout(uint32_t wid, dispatch::Seconds seconds) = 0;
    };

    // The progress marks of the rescue, per window.
    struct Progress {
        std::set<uint32_t> minimizedCloseRescuedWindowIDs;
        std::set<uint32_t> minimizedCloseReopenedWindowIDs;
        std::set<uint32_t> minimizedCloseAXRetriedWindowIDs;
        std::set<uint32_t> minimizedCloseRefreshedWindowIDs;
    };

    explicit MinimizedCloseRescue(Host& host);
    ~MinimizedCloseRescue();
    MinimizedCloseRescue(const MinimizedCloseRescue&) = delete;
    MinimizedCloseRescue& operator=(const MinimizedCloseRescue&) = delete;

    // Starts the rescue of a window whose close was swallowed, once per window, when its element
    // reads as minimized.
    void startMinimizedCloseRescue(int32_t pid, uint32_t wid);
    // The window leaves the four progress sets.
    void forgetMinimizedCloseRescue(uint32_t wid);
    // Every window leaves them (the close batch's reset).
    void reset();
    const Progress& progress() const { return marks; }
    // For tests that set up a rescue's progress directly.
    Progress& progressForTesting() { return marks; }

    // The app's live element of exactly this window, read from its window list; blocking, not on main.
    static std::optional<ax::Element> listedWindowElement(int32_t pid, uint32_t wid);
    // The Apple events sent to other apps, on a global queue: reopen (status ignored by callers),
    // and close, sent only while the window list names the process as the window's owner (true then).
    static int32_t sendReopenAppleEvent(int32_t pid);
    static bool sendCloseAppleEvent(uint32_t wid, int32_t pid);
    // The close event 0.5 s later on the utility queue; nothing cancels it. Any thread.
    static void scheduleCloseAppleEvent(uint32_t wid, int32_t pid);

    static constexpr dispatch::Seconds kMinimizedRescueConfirmationTimeout = 2.9;
    static constexpr dispatch::Seconds kMinimizedRescueFirstReadBackDelay = 0.12;
    static constexpr dispatch::Seconds kMinimizedRescueReadBackDelay = 0.08;
    static constexpr int kMinimizedRescueLastReadBack = 4; // six reads per stage: attempts 0 to 5
    static constexpr dispatch::Seconds kMinimizedRescuePressInterval = 0.1;
    static constexpr int kMinimizedRescueLastPress = 11; // twelve presses: attempts 0 to 11
    static constexpr dispatch::Seconds kCloseAppleEventDelay = 0.5;

private:
    using Weak = std::weak_ptr<MinimizedCloseRescue*>;
    static MinimizedCloseRescue* alive(const Weak& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }
    void unminimizeForCloseRescue(uint32_t wid, const workspace::RunningApplication& app, int attempt);
    void readBackAfterUnminimize(uint32_t wid, const workspace::RunningApplication& app, int attempt);
    void continueRescueAfterReadBack(uint32_t wid, const workspace::RunningApplication& app, int attempt,
                                     const ax::Element& element, bool restored);
    // Blocking; on a global queue.
    static void refreshElementForCloseRescue(const Weak& weak, int32_t pid, uint32_t wid,
                                             const workspace::RunningApplication& app);
    // The element becomes the card's and the inventory's cached one.
    void adoptRescueElement(int32_t pid, uint32_t wid, const ax::Element& element);
    void recloseAfterRescue(uint32_t wid, const workspace::RunningApplication& app, int attempt);

    Host& host;
    Progress marks;
    // Delayed steps and callbacks hold the rescue weakly.
    std::shared_ptr<MinimizedCloseRescue*> self = std::make_shared<MinimizedCloseRescue*>(this);
};

} // namespace velmor
