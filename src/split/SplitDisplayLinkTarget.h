#pragma once
#include <functional>
#include <utility>

namespace velmor {

// What a split animation's display link calls on every refresh of its screen. The link keeps the
// target; the target's handler holds the animator weakly, so a link never keeps an animation alive.
// Main thread.
class SplitDisplayLinkTarget {
public:
    explicit SplitDisplayLinkTarget(std::function<void()> handler) : handler(std::move(handler)) {}

    void fire()
    {
        if (handler) handler();
    }

private:
    std::function<void()> handler;
};

} // namespace velmor
