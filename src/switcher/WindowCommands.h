#pragma once
// The switcher's Accessibility window commands: minimize and un-minimize on their queue with the
// read of the minimized states behind them, the full-screen write, and the split frame write with its
// animation, its convergence checks and its single correction.
//
// It owns the animation of the split frame write in flight; a newer write cancels it. The switcher
// makes it, owns it and outlives it; the window actions and the split part reach it through their links.
//
// Main thread, apart from what says otherwise: the minimize commands return at once from any
// thread, the full-screen write runs on any thread, and an animation's writes and landing run on
// the animator's queue. Delayed steps hold the part weakly: none acts after it went.

#include "platform/Geometry.h"
#include "platform/ax/Element.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

class SplitFrameAnimator;
struct EnhancedUserInterfaceRestore;

class WindowCommands {
public:
    WindowCommands();
    ~WindowCommands();
    WindowCommands(const WindowCommands&) = delete;
    WindowCommands& operator=(const WindowCommands&) = delete;

    // --- Minimize commands ---
    // They run in order on one serial queue, each checked by the window server and retried once
    // (actions' WindowMinimizeCommands); they return at once, from any thread.
    void minimizeWindowOnQueue(const ax::Element& element, int32_t pid, uint32_t wid);
    static void unminimizeWindowOnQueue(const ax::Element& element);
    // Behind every queued command; the completion gets bit 60 of each window's tag word on main.
    static void readMinimizedStates(const std::vector<uint32_t>& wids,
                                    std::function<void(std::map<uint32_t, bool>)> completion);

    // --- Full screen ---
    // Writes the negation of a readable "AXFullScreen", else the target; the value written on
    // success, none on failure. Any thread.
    static std::optional<bool> writeFullScreenAttribute(const ax::Element& window, uint32_t wid, bool target);

    // --- Split frame writes ---
    // Moves the window into target (Accessibility coordinates), animated when it is visibly elsewhere,
    // else at once; either way checked for convergence and corrected at most once. Cancels the
    // animation in flight first. True when an animation started, or all three immediate writes
    // succeeded.
    bool applySplitFrame(const ax::Element& element, uint32_t wid, int32_t pid, const platform::ServerRect& target);
    // The one smooth correction after a deviation: skipped while another animation is in flight or
    // when the window is within 2 points of the target.
    void startSplitCorrection(const ax::Element& element, uint32_t wid, int32_t pid, const platform::ServerRect& target);
    // The animation of the split frame write in flight, none once it landed or failed to start.
    const std::shared_ptr<SplitFrameAnimator>& splitFrameAnimator() const { return animatorInFlight; }
    // Whether that animation moves the window.
    bool isSplitFrameAnimating(uint32_t wid) const;

private:
    using Weak = std::weak_ptr<WindowCommands*>;
    static WindowCommands* alive(const Weak& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    // The animator for a move from start to target, paced by the target's screen; none without any
    // screen. Its handlers run on its queue.
    std::shared_ptr<SplitFrameAnimator> makeSplitFrameAnimator(const ax::Element& element, uint32_t wid, int32_t pid,
                                                                const platform::ServerRect& start,
                                                                const platform::ServerRect& target,
                                                                const std::shared_ptr<EnhancedUserInterfaceRestore>& restore,
                                                                bool correction);
    // The landing of an animation or of its correction, on the animator's queue.
    static void finishSplitAnimation(const Weak& weak, const std::weak_ptr<SplitFrameAnimator>& animator,
                                     const ax::Element& element, uint32_t wid, int32_t pid,
                                     const platform::ServerRect& target, const EnhancedUserInterfaceRestore& restore,
                                     bool correction);
    // Compares the window's frame with the target after `delay` on the global user-initiated queue;
    // a deviation of more than 1 point starts the correction when allowed, else only logs.
    static void scheduleSplitConvergenceCheck(const Weak& weak, const ax::Element& element, uint32_t wid, int32_t pid,
                                              const platform::ServerRect& target, double delay, bool correctionAllowed);
    static void checkSplitConvergence(const Weak& weak, const ax::Element& element, uint32_t wid, int32_t pid,
                                      const platform::ServerRect& target, bool correctionAllowed);

    // Read and written on main only.
    std::shared_ptr<SplitFrameAnimator> animatorInFlight;
    // Delayed steps and the animator's handlers hold the part weakly through this.
    std::shared_ptr<WindowCommands*> self = std::make_shared<WindowCommands*>(this);
};

} // namespace velmor
