// The switcher's side of a close confirmation: the window monitor answers whether a closed window
// died, on main; a death marks the confirmation, a poll that finds the window alive tries again a
// little later, and a timeout that finds it alive lands the optimistic close as failed.

#include "switcher/AppWindowSwitcher.h"

#include "inventory/AppWindowMonitor.h"
#include "platform/Diagnostics.h"

#include <algorithm>

namespace velmor {

// Tracks each close that awaits proof, and settles its record once the window is dead and its
// effect has ended. Polls and the timeout ask the same monitor through askCloseDeath, and a death
// from either ends in markCloseConfirmationWindowDied. Records live in closeConfirmationInfos,
// which is used on the main thread, and callbacks hold them weakly. The resolved flag makes late
// answers harmless.
void AppWindowSwitcher::markCloseConfirmationWindowDied(uint32_t wid)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    auto it = std::find_if(closeConfirmationInfos.begin(), closeConfirmationInfos.end(),
                           [wid](const auto& c) { return c->windowID == wid; });
    if (it == closeConfirmationInfos.end()) return;
    // The copy keeps the record alive while tryFinalizeCloseConfirmation erases it from the list
    // and still holds a reference to it.
    const std::shared_ptr<CloseConfirmation> confirmation = *it;
    if (confirmation->resolved || confirmation->windowDied) return;
    confirmation->windowDied = true;
    tryFinalizeCloseConfirmation(*confirmation);
}

// Death and the end of the effect can come in either order; whichever comes first leaves the
// record open. The caller must own the record, since the erase may drop the list's last reference.
void AppWindowSwitcher::tryFinalizeCloseConfirmation(CloseConfirmation& confirmation)
{
    if (confirmation.resolved || !confirmation.windowDied || !confirmation.effectFinished) return;
    confirmation.resolved = true;
    std::erase_if(closeConfirmationInfos, [&](const auto& c) { return c.get() == &confirmation; });
}

void AppWindowSwitcher::askCloseDeath(const std::shared_ptr<CloseConfirmation>& confirmation, bool atTimeout)
{
    std::weak_ptr<AppWindowSwitcher*> weakSwitcher = self;
    std::weak_ptr<CloseConfirmation> weakConfirmation = confirmation;
    auto completion = [weakSwitcher, weakConfirmation, atTimeout](bool died) {
        // Both the shared pointer and the switcher pointer inside it are tested, as either can be
        // gone by the time the answer arrives.
        auto alive = weakSwitcher.lock();
        if (!alive || !*alive) return;
        if (atTimeout)
            (*alive)->handleCloseDeathTimeoutVerdict(weakConfirmation, died);
        else
            (*alive)->handleCloseDeathPollVerdict(weakConfirmation, died);
    };
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    if (atTimeout)
        monitor.confirmCloseDeathAtTimeout(confirmation->pid, confirmation->windowID, std::move(completion));
    else
        monitor.confirmCloseDeath(confirmation->pid, confirmation->windowID, std::move(completion));
}

void AppWindowSwitcher::pollCloseDeath(const std::shared_ptr<CloseConfirmation>& confirmation)
{
    askCloseDeath(confirmation, false);
}

void AppWindowSwitcher::handleCloseDeathPollVerdict(const std::weak_ptr<CloseConfirmation>& weak, bool died)
{
    const std::shared_ptr<CloseConfirmation> confirmation = weak.lock();
    if (!confirmation || confirmation->resolved) return;
    if (died) return markCloseConfirmationWindowDied(confirmation->windowID);
    // FIXME: the window actions' own post-close check of the window runs here.
    if (confirmation->attempt > kMaxCloseDeathPolls) return;
    confirmation->attempt += 1;
    std::weak_ptr<AppWindowSwitcher*> weakSwitcher = self;
    dispatch::main().asyncAfter(kCloseDeathPollInterval, [weakSwitcher, weak] {
        auto alive = weakSwitcher.lock();
        auto pending = weak.lock();
        // Everything is tested again after the delay, because the close may have been settled in
        // the meantime.
        if (alive && *alive && pending && !pending->resolved) (*alive)->pollCloseDeath(pending);
    });
}

void AppWindowSwitcher::confirmCloseAtTimeout(const std::shared_ptr<CloseConfirmation>& confirmation)
{
    askCloseDeath(confirmation, true);
}

void AppWindowSwitcher::handleCloseDeathTimeoutVerdict(const std::weak_ptr<CloseConfirmation>& weak, bool died)
{
    const std::shared_ptr<CloseConfirmation> confirmation = weak.lock();
    if (!confirmation || confirmation->resolved) return;
    if (died) return markCloseConfirmationWindowDied(confirmation->windowID);
    // A failed close is resolved without waiting for its effect, and failed is what tells it apart
    // from one settled by a death.
    confirmation->failed = true;
    confirmation->resolved = true;
    std::erase_if(closeConfirmationInfos, [&](const auto& c) { return c == confirmation; });
}

} // namespace velmor
