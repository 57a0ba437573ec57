#pragma once
// The panel keys: what a key-down means while the panel is up (PanelKeys). While the trigger's
// modifiers are held an action key acts on the highlighted card (or, with the batch key down, on
// all cards); Space confirms, C copies the highlighted window's features (+FeatureCapture), the
// cancel key ends the session and a further press of the trigger key steps the highlight. A split
// popup, when open, takes every key. How every card action begins (+CardActionEntry): on main, named
// with the highlighted card, after a navigation that waits for its page's pictures gave way.
//
// It holds no state of the session: it asks the rest of the switcher through PanelKeysHost, given
// when it is made, and hands each key's work to the part that does it. The switcher makes it, owns
// it and outlives it.
//
// Main thread, apart from the key-down monitors' entry point and the card action's entry, which hop
// there. Work posted to main holds the part weakly: none runs after it went.

#include "platform/events/AppEvent.h"
#include "switcher/SwitcherActionKey.h"

#include <QString>

#include <functional>
#include <memory>

namespace velmor {

class PanelKeysHost;

class PanelKeys {
public:
    explicit PanelKeys(PanelKeysHost& host);
    ~PanelKeys();
    PanelKeys(const PanelKeys&) = delete;
    PanelKeys& operator=(const PanelKeys&) = delete;

    // --- The keys (PanelKeys) ---
    // The session's key-down monitors: nothing is handled while the hot-key registry is suspended;
    // off main the key is handed to main and reported handled at once. True swallows it.
    bool handlePanelKeyEvent(const events::AppEvent& event);
    // What a key-down means in the session: an action key, cancel, Space, C, the trigger key again,
    // or a split popup's keys. The panel window calls it through the switcher.
    bool handlePanelKeyDown(const events::AppEvent& event);
    void performSwitcherAction(SwitcherActionKey action);
    // A key-down while a split popup is open; every key is swallowed.
    bool handleSplitPopupKeyDown(const events::AppEvent& event);
    // The cancel binding, or the cancel key alone once the trigger's modifiers are up.
    bool isCancelKeyEvent(const events::AppEvent& event) const;

    // --- The C key (PanelKeys+FeatureCapture) ---
    // The highlighted card's window features as an exclusion-rule draft.
    void captureExclusionFeatures();

    // --- The card action's entry (PanelKeys+CardActionEntry) ---
    // On main: names the action with the highlighted card and answers true. Elsewhere: posts the
    // action to main, where it runs while the part lives, and answers false.
    bool enterCardAction(const QString& name, std::function<void()> action);
    // Before every card action: a navigation still waiting for its page's pictures gives way, and
    // the current page's target-quality preload starts again.
    void consumePendingNavigationCapture();

private:
    std::weak_ptr<PanelKeys*> weakSelf() const { return self; }
    static PanelKeys* alive(const std::weak_ptr<PanelKeys*>& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    PanelKeysHost& host;
    // Work posted to main holds the part weakly through this.
    std::shared_ptr<PanelKeys*> self;
};

} // namespace velmor
