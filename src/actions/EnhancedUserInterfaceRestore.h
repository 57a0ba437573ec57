#pragma once
#include "platform/ax/Element.h"

#include <cstdint>
#include <memory>

namespace velmor {

// An app with "AXEnhancedUserInterface" on (as assistive tools turn it on) animates and second-guesses
// every frame write, so a split write switches it off while it writes and turns it back on after.
// One record per frame write, shared by that write's handlers (landing, cancel); any thread.
struct EnhancedUserInterfaceRestore {
    bool wasEnabled = false; // read as true and switched off
    ax::Element appElement;

    // Reads the app's "AXEnhancedUserInterface" and writes false only when it read the Bool true.
    static std::shared_ptr<EnhancedUserInterfaceRestore> switchOff(int32_t pid);
    // Writes true back when this record switched it off; nothing otherwise.
    void restore() const;
};

} // namespace velmor
