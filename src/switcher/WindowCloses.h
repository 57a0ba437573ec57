#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace velmor {

struct CloseConfirmation;

// The closes of single windows as the close batch sees them: the pending registrations, the hidden
// apps' preflights and the confirmations whose end the batch waits for. The window closer implements
// it; the switcher hands it to the batch when it makes it, and the closer outlives the batch. Main
// thread.
class WindowCloses {
public:
    virtual ~WindowCloses() = default;

    virtual const std::vector<uint32_t>& pendingCloseWindowIDs() const = 0;
    virtual const std::set<uint32_t>& hiddenClosePreflightWindowIDs() const = 0;
    virtual bool hasCloseConfirmations() const = 0;
    // The window's first confirmation, of any session; none without one.
    virtual std::shared_ptr<CloseConfirmation> closeConfirmation(uint32_t wid) const = 0;
    virtual void finalizeCloseConfirmation(const std::shared_ptr<CloseConfirmation>& record) = 0;
    virtual void cancelPendingClose(uint32_t wid) = 0;
    // Every single-window close is forgotten: registrations, time-outs, preflights, rescues.
    virtual void resetWindowCloses() = 0;
};

} // namespace velmor
