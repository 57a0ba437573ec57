#pragma once
#include <cstdint>
#include <set>

namespace velmor {

// What the switcher's parts read of the open session: whether a panel is open and over what, which
// session it is, its cards' windows and whether a window's full-screen change is running. The
// switcher owns that state and answers for it; a part is given this view when it is made and never
// writes through it. Main thread.
class OpenSessionState {
public:
    // How long after a card's window began a full-screen change the change counts as running.
    static constexpr double kFullscreenTransitionWindow = 2.5;

    virtual ~OpenSessionState() = default;

    // A panel is open, over one app's windows or over every app's.
    virtual bool isPanelOpen() const = 0;
    virtual bool isGlobalSession() const = 0;
    // Raised at each opening; work started for a session carries it.
    virtual int sessionGeneration() const = 0;
    // The windows of the open panel's cards; none without a panel.
    virtual std::set<uint32_t> panelWindowIDs() const = 0;
    // A card's window began a full-screen change less than kFullscreenTransitionWindow ago.
    virtual bool isFullscreenTransitionRunning() const = 0;

    // The open panel is the all-apps panel of that session.
    bool isOpenGlobalSession(int generation) const
    {
        return isPanelOpen() && isGlobalSession() && sessionGeneration() == generation;
    }
};

} // namespace velmor
