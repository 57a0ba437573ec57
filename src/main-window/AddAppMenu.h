#pragma once
#include <functional>

namespace velmor {

// The pop-up menu of the dock's add tile: auto-listen on or off (titled by its state), "批量新增"
// (only while auto-listen is off), "手动新增", "全部清除" (red, only with apps). The first two
// read the system Dock, so a desktop without one offers neither. Titles and states are read when
// the menu opens. The callbacks are held only while the menu is open. One shared instance for the
// life of the process. Main thread.
class AddAppMenu {
public:
    static AddAppMenu& shared();

    void show(bool hasApps, std::function<void()> batchAdd, std::function<void()> manualAdd,
              std::function<void()> clearAll);

    // Switches auto-listen to the opposite of the store's state, through the shared manager.
    void toggleListenAction();
    void batchAction();
    void manualAction();
    void clearAllAction();

    std::function<void()> onBatchAdd;
    std::function<void()> onManualAdd;
    std::function<void()> onClearAll;
};

} // namespace velmor
