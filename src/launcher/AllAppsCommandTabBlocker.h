#pragma once
// Keeps Command-Tab away from the system's own application switcher while it is the all-apps hot
// key: an active keyboard tap at the head of the device-level event stream swallows Tab pressed with
// Command (repeats and the matching key-up too), turns the press into the switcher's all-apps trigger
// and announces press and release in "AllAppsCommandTabIntercepted". The launcher's hot-key wiring
// installs it and removes it on every re-registration. One shared instance, main thread only; the
// tap's callback runs on main and does nothing beyond the checks and the switcher calls.

#include "platform/events/KeyCodes.h"
#include "platform/events/MainRunLoopTap.h"
#include "platform/events/TapEvent.h"

#include <QString>

#include <memory>
#include <optional>

namespace velmor {

inline const QString kAllAppsCommandTabIntercepted = QStringLiteral("AllAppsCommandTabIntercepted");

class AllAppsCommandTabBlocker {
public:
    static AllAppsCommandTabBlocker& shared();

    AllAppsCommandTabBlocker();
    ~AllAppsCommandTabBlocker();
    AllAppsCommandTabBlocker(const AllAppsCommandTabBlocker&) = delete;
    AllAppsCommandTabBlocker& operator=(const AllAppsCommandTabBlocker&) = delete;

    // Removes any tap first; afterwards isInstalled tells whether the new one works.
    void install();
    // Harmless when not installed. A Command-Tab still held gets its release (trigger key-up and
    // announcement) here, since its key-up will not be caught.
    void uninstall();

    // The tap's logic: true swallows the event.
    bool handle(events::EventType type, const events::TapEvent& event);

    // While a key is recorded the tap lets Command-Tab through, so the recorder can see (and record)
    // it. Counted, so nested recordings balance. The swallowed press of a Command-Tab that began
    // before still gets its key-up swallowed and reported, so the switcher's trigger is released.
    void beginPassThrough() { ++passThroughCount; }
    void endPassThrough()
    {
        if (passThroughCount > 0) --passThroughCount;
    }
    bool isPassingThrough() const { return passThroughCount > 0; }

    bool isInstalled = false;
    bool tabDownIntercepted = false;
    const events::KeyCode tabKeyCode = events::key::kTab;

private:
    // The tap with its source in the main run loop; none when not installed.
    std::optional<events::MainRunLoopTap> tap;
    int passThroughCount = 0;
    // The tap's callback holds the blocker weakly through this.
    std::shared_ptr<AllAppsCommandTabBlocker*> self;
};

} // namespace velmor
